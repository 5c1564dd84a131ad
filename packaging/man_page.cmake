# Writes a man page from a program's --help text, so the two never drift apart.
# -DPROGRAM=path -DNAME=name -DSUMMARY=text -DVERSION=x.y -DOUTPUT=file.1 [-DGZIP=path]
# [-DDROP=regex] lines to leave out; [-DFROM=regex -DTO=text] one replacement.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help ended with ${code}")
endif()
string(REPLACE "${PROGRAM}" "${NAME}" help "${help}")
if(DROP)
  string(REGEX REPLACE "(^|\n)${DROP}[^\n]*" "" help "${help}")
endif()
if(FROM)
  string(REGEX REPLACE "${FROM}" "${TO}" help "${help}")
endif()
string(REGEX REPLACE "^\n+" "" help "${help}")

string(REGEX MATCH "Usage:? [^\n]*(\n       [^ \n][^\n]*)*" usage "${help}")
string(REGEX REPLACE "^Usage:? " "" synopsis "${usage}")
string(REGEX REPLACE "\n +" "\n" synopsis "${synopsis}")
# The synopsis names the command as it is typed, whatever the help text calls it.
string(REGEX REPLACE "(^|\n)[^ \n]+" "\\1${NAME}" synopsis "${synopsis}")
# The usage stands in the synopsis; the description keeps the rest of the help text.
if(usage)
  string(REPLACE "${usage}\n" "" help "${help}")
endif()

# roff: backslashes and minus signs escaped, no line taken for a request.
function(roff_escape variable)
  set(text "${${variable}}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
roff_escape(synopsis)
roff_escape(help)
set(summary "${SUMMARY}")
roff_escape(summary)
string(TOUPPER "${NAME}" title)

file(WRITE ${OUTPUT} ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH SYNOPSIS
.nf
${synopsis}
.fi
.SH DESCRIPTION
.nf
${help}
.fi
")
if(GZIP)
  execute_process(COMMAND ${GZIP} -9nf ${OUTPUT} RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${OUTPUT}")
  endif()
endif()
