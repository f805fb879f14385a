# Adds the probe's script after the page's own in INDEX (index.html).
file(READ ${INDEX} html)
string(REPLACE "</head>" "  <script type=\"module\" src=\"./bench-probe.js\"></script>\n  </head>" html "${html}")
file(WRITE ${INDEX} "${html}")
