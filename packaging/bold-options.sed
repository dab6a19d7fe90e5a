# The help writes "-o,--output"; help2man sets only the first option of such a pair in bold.
s/\\fR,\\-\\-\([a-z-]*\)/\\fR, \\fB\\-\\-\1\\fR/
