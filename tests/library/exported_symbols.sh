#!/bin/sh
# The dynamic symbols each module defines are its interface and nothing else:
#   exported_symbols.sh TESSEL FSTESSEL JFSNALO NTFSNALO
set -eu
library="JFSClose JFSDrive JFSFind JFSGetVersion JFSOpen JFSRead JFSReadAll JFSReadDir JFSReadEA JFSScan JFSType
  JFSQueryFolder JFSQueryRecoverable JFSQueryInodeInfo JFSQueryStreams JFSQueryVolumeExtent TesselSetDiagnosticSink"
reader="JFSClose JFSFind JFSOpen JFSQueryFolder JFSQueryRecoverable JFSQueryInodeInfo JFSQueryStreams JFSRead JFSReadAll JFSReadDir JFSReadEA ModuleOrdinalTable ReaderSetDiagnosticSink"
status=0

check() {
    module=$1
    shift
    expected=$(printf '%s\n' $@ | sort)
    exported=$(nm -D --defined-only "$module" | awk '{ print $NF }' | sort)
    if [ "$exported" != "$expected" ]; then
        echo "$(basename "$module") exports other symbols than its interface:"
        printf '%s\n' "$expected" > "${TMPDIR:-/tmp}/expected.$$"
        printf '%s\n' "$exported" | diff "${TMPDIR:-/tmp}/expected.$$" - | head -20 || true
        rm -f "${TMPDIR:-/tmp}/expected.$$"
        status=1
    fi
}

check "$1" $library
check "$2" $library
check "$3" $reader
check "$4" $reader
exit $status
