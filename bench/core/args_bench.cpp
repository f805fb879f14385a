// Reading a command's arguments (parse_argument_text: the value and the record
// fields each argument's object names twice) against a plain parse of the same
// text with the JSON library (Json::parse), for bodies of several shapes.
//
// Time is Google Benchmark's median of five repetitions; memory is the peak of
// the heap blocks live during one read above those live before it, counted by
// this program's operator new (the text itself is live before and not counted).
// At the end a table gives both ratios per shape; the program exits non-zero
// when a shape reads in more than 1.2 times the plain parse's time or memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.h"

// ---- heap accounting ----------------------------------------------------------

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* counted_alloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const auto size = static_cast<long long>(malloc_usable_size(p));
    long long now = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    long long peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void counted_free(void* p) {
    if (!p) return;
    g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    return counted_alloc(n);
}
void* operator new[](std::size_t n) {
    return counted_alloc(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted_alloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    counted_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    counted_free(p);
}

namespace {

// The heap's peak above its size at the start, over one call of `read`.
template <class F>
long long peak_heap_of(F&& read) {
    long long before = g_live.load();
    g_peak.store(before);
    read();
    return g_peak.load() - before;
}

// ---- the bodies ----------------------------------------------------------------

constexpr size_t kLarge = 10u << 20;  // the bodies of repeated and distinct keys: 10 MB

// `{"ARGUMENT":{` + items from `item(i)`, comma-separated, until `bytes` + `}}`.
template <class Item>
std::string record_body(const std::string& argument, size_t bytes, Item item) {
    std::string s = "{\"" + argument + "\":{";
    for (size_t i = 0; s.size() < bytes; ++i) {
        if (i) s += ',';
        s += item(i);
    }
    return s + "}}";
}

std::string ordinary_record() {
    return R"({"event":{"title":"续签《软件许可协议》","event_type":"合同","description":"与供应商确认条款，)"
           R"(\"第三版\"已发出","status":"进行中","event_time":"2026-12-17 09:30","company_id":1,)"
           R"("project_id":null,"person_id":12}})";
}

std::string many_object_values() {
    std::string s = "{\"event\":{";
    for (int i = 0; i < 40'000; ++i)
        s += (i ? ",\"v" : "\"v") + std::to_string(i) + "\":{\"a\":" + std::to_string(i) + "}";
    return s + "}}";
}

std::string array_of_objects() {
    std::string s = "{\"items\":[";
    for (int i = 0; i < 80'000; ++i) s += (i ? ",{\"a\":" : "{\"a\":") + std::to_string(i) + "}";
    return s + "]}";
}

std::string deep_nesting() {
    constexpr int depth = 1 << 20;
    std::string s;
    s.reserve(depth * 6 + 4);
    for (int i = 0; i < depth; ++i) s += "{\"a\":";
    s += "1";
    s.append(depth, '}');
    return s;
}

struct Shape {
    const char* name;
    std::string body;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = [] {
        std::vector<Shape> v;
        v.push_back({"ordinary record", ordinary_record()});
        v.push_back({"record of 40,000 object values", many_object_values()});
        v.push_back({"array of 80,000 objects", array_of_objects()});
        v.push_back({"one unknown key repeated, 10 MB",
                     record_body("event", kLarge, [](size_t i) { return "\"note\":" + std::to_string(i % 10); })});
        v.push_back({"one field repeated, 10 MB",
                     record_body("event", kLarge, [](size_t i) { return "\"title\":" + std::to_string(i % 10); })});
        v.push_back({"distinct keys, 10 MB",
                     record_body("event", kLarge, [](size_t i) { return "\"k" + std::to_string(i) + "\":0"; })});
        v.push_back({"distinct keys each given twice, 10 MB",
                     record_body("event", kLarge, [](size_t i) { return "\"k" + std::to_string(i / 2) + "\":0"; })});
        v.push_back({"2^20 nested objects", deep_nesting()});
        return v;
    }();
    return all;
}

// ---- the benchmarks -------------------------------------------------------------

std::map<std::string, long long>& peaks() {
    static std::map<std::string, long long> m;
    return m;
}

// The plain parse of the library, the whole value and nothing else.
void plain_parse(std::string_view body) {
    orvane::Json v = orvane::Json::parse(body, nullptr, false);
    if (v.is_discarded()) std::abort();
    benchmark::DoNotOptimize(v);
}

void read_arguments(std::string_view body) {
    auto text = orvane::parse_argument_text(body);
    if (!text) std::abort();
    benchmark::DoNotOptimize(text);
}

// One way of reading (`plain/` or `read/`, its name's prefix) over one shape.
void BM_Way(benchmark::State& st, const std::string& name, void (*way)(std::string_view), const Shape* shape) {
    long long peak = peak_heap_of([&] { way(shape->body); });
    for (auto _ : st) way(shape->body);
    peaks()[name] = peak;
    st.counters["peak_KiB"] = double(peak) / 1024;
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(shape->body.size()));
}

// Keeps each benchmark's median time per iteration over its repetitions, for
// the table at the end.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
                seconds[r.run_name.function_name] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The program's own heap settings (main/application.cpp), so that both
    // ways pay the same page faults for the same blocks, whichever runs first.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    using Way = void (*)(std::string_view);
    for (const auto& shape : shapes())
        for (auto [prefix, way] : {std::pair<const char*, Way>{"plain/", plain_parse}, {"read/", read_arguments}}) {
            std::string name = prefix + std::string(shape.name);
            benchmark::RegisterBenchmark(name.c_str(), BM_Way, name, way, &shape)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    bool within = true;
    std::printf("\n%-40s %10s %10s %6s %11s %11s %6s\n", "shape", "plain ms", "read ms", "time", "plain KiB",
                "read KiB", "memory");
    for (const auto& shape : shapes()) {
        std::string plain = "plain/" + std::string(shape.name), read = "read/" + std::string(shape.name);
        if (!collector.seconds.count(plain) || !collector.seconds.count(read)) continue;
        double tp = collector.seconds[plain], tr = collector.seconds[read];
        double mp = double(peaks()[plain]), mr = double(peaks()[read]);
        double time_ratio = tr / tp, memory_ratio = mp > 0 ? mr / mp : 1.0;
        bool ok = time_ratio <= 1.2 && memory_ratio <= 1.2;
        within = within && ok;
        std::printf("%-40s %10.3f %10.3f %5.2fx %11.1f %11.1f %5.2fx%s\n", shape.name, tp * 1e3, tr * 1e3, time_ratio,
                    mp / 1024, mr / 1024, memory_ratio, ok ? "" : "  over 1.2x");
    }
    return within ? 0 : 1;
}
