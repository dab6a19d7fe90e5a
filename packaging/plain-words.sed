# The option parser's own words in --help, put the way a manual page says them.
# Its opening line repeats the page's NAME.
/^\.PP$/{N;/\nConverts plain text files into PDF 1\.2 documents\.$/d;}
# "Positionals:" and "INPUT FILE ... REQUIRED": the files, named as the synopsis does.
s/^\.SS "Positionals:"$/.SS Files/
s/^INPUT FILE \.\.\. REQUIRED$/\\fIINPUT\\fR .../
# "--size POINTS=10": the value in italics, its default after the description.
/^\\fB.*\\fR [A-Z][A-Z]*=/{N;s/^\(\\fB.*\\fR\) \([A-Z][A-Z]*\)=\([^\n]*\)\n\(.*\)$/\1 \\fI\2\\fR\n\4 (default: \3)/;}
s/^\(\\fB.*\\fR\) \([A-Z][A-Z]*\)$/\1 \\fI\2\\fR/
# The exit statuses have a section of their own.
/^Exit status: /d
