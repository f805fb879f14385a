// Reading a command's arguments (parse_argument_text: the value and the record
// fields each argument's object names twice) against a plain parse of the same
// text with the JSON library (Json::parse), for bodies of several shapes.
//
// Time is the CPU time of this thread, so what else the machine runs counts
// for neither way. Each shape is one benchmark whose every iteration is a
// round: a turn of the plain parse and a turn of the read, the order swapped
// from one round to the next, so both ways meet the same load, caches and
// clock speed. A turn is one call, or as many calls of the same way as fill
// about 2 ms where one call is shorter. A shape's time ratio is the median of
// its rounds' ratios, read over plain.
//
// Memory is the peak of the heap blocks live during one call above those live
// before it, counted by this program's operator new (the text itself is live
// before and not counted).
//
// At the end a table gives both ratios per shape; the program exits non-zero
// when a shape reads in more than 1.2 times the plain parse's time or memory,
// or when a shape was not measured in at least five rounds (a filter that
// leaves it out counts as that).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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

using Way = void (*)(std::string_view);

constexpr double kTurnSeconds = 0.002;  // a turn of short calls fills this much CPU time
constexpr int kRepetitions = 11;        // at least a round each: a large shape's round outlasts the minimum time
constexpr size_t kMinRounds = 5;        // fewer rounds than this, and a shape counts as not measured
constexpr double kLimit = 1.2;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds per call over `calls` calls of `way` in a row.
double cpu_seconds_per_call(Way way, std::string_view body, int calls) {
    const double start = thread_cpu_seconds();
    for (int i = 0; i < calls; ++i) way(body);
    return (thread_cpu_seconds() - start) / calls;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    auto middle = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    if (v.size() % 2) return *middle;
    return (*middle + *std::max_element(v.begin(), middle)) / 2;
}

// What a shape's rounds found, over every run of its benchmark.
struct Measured {
    bool prepared = false;
    long long plain_peak = 0, read_peak = 0;
    int calls_per_turn = 1;
    bool read_first = false;  // which way opens the next round
    std::vector<double> plain, read, ratio;  // per round: CPU seconds per call, and read / plain
};

std::map<std::string, Measured>& measured() {
    static std::map<std::string, Measured> m;
    return m;
}

void BM_Shape(benchmark::State& st, const Shape* shape) {
    Measured& m = measured()[shape->name];
    const std::string_view body = shape->body;
    if (!m.prepared) {
        // The peaks come from one call of each way, which also warms both.
        m.plain_peak = peak_heap_of([&] { plain_parse(body); });
        m.read_peak = peak_heap_of([&] { read_arguments(body); });
        const double once = cpu_seconds_per_call(plain_parse, body, 1);
        m.calls_per_turn = once >= kTurnSeconds ? 1 : int(std::ceil(kTurnSeconds / std::max(once, 1e-9)));
        m.prepared = true;
    }
    std::vector<double> ratios;
    for (auto _ : st) {
        double plain = 0, read = 0;
        if (m.read_first) {
            read = cpu_seconds_per_call(read_arguments, body, m.calls_per_turn);
            plain = cpu_seconds_per_call(plain_parse, body, m.calls_per_turn);
        } else {
            plain = cpu_seconds_per_call(plain_parse, body, m.calls_per_turn);
            read = cpu_seconds_per_call(read_arguments, body, m.calls_per_turn);
        }
        m.read_first = !m.read_first;
        if (plain <= 0) continue;  // too short to tell apart from nothing: no round
        m.plain.push_back(plain);
        m.read.push_back(read);
        m.ratio.push_back(read / plain);
        ratios.push_back(read / plain);
    }
    st.counters["read/plain"] = median(ratios);
    st.counters["calls/turn"] = m.calls_per_turn;
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own heap settings (main/application.cpp), so that both
    // ways pay the same page faults for the same blocks, whichever runs first.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    for (const auto& shape : shapes())
        benchmark::RegisterBenchmark(shape.name, BM_Shape, &shape)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool within = true;
    std::printf("\nCPU time per call, median over the rounds; peak heap of one call\n");
    std::printf("%-40s %6s %10s %10s %6s %11s %11s %6s\n", "shape", "rounds", "plain ms", "read ms", "time",
                "plain KiB", "read KiB", "memory");
    for (const auto& shape : shapes()) {
        const Measured& m = measured()[shape.name];
        const size_t rounds = m.ratio.size();
        if (rounds < kMinRounds) {
            within = false;
            std::printf("%-40s %6zu  not measured: fewer than %zu rounds\n", shape.name, rounds, kMinRounds);
            continue;
        }
        const double time_ratio = median(m.ratio);
        const double mp = double(m.plain_peak), mr = double(m.read_peak);
        const double memory_ratio = mp > 0 ? mr / mp : 1.0;
        const bool ok = time_ratio <= kLimit && memory_ratio <= kLimit;
        within = within && ok;
        std::printf("%-40s %6zu %10.3f %10.3f %5.2fx %11.1f %11.1f %5.2fx%s\n", shape.name, rounds,
                    median(m.plain) * 1e3, median(m.read) * 1e3, time_ratio, mp / 1024, mr / 1024, memory_ratio,
                    ok ? "" : "  over 1.2x");
    }
    return within ? 0 : 1;
}
