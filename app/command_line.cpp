/*
 * Turns the argument vector into a CommandLine in one pass, then checks which options lack the
 * volume they need. Options are compared whole, so a value must be the next argument: --view=a.txt
 * counts as an unknown option. A wrong argument ends the pass at once with a text in error, and
 * the fields read so far stay set. UsageText stands apart and takes nothing from the parser.
 */
#include "command_line.h"

namespace nalo {

// Because an error returns at once, a --help after the wrong argument is not seen. The checks for
// a missing volume wait until the loop has ended, since the volume may stand after the options.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--recovery" || argument == "-r") {
            line.recovery = true;
        } else if (argument == "--screenshot") {
            // The value is taken as it stands, even when it looks like an option: "--screenshot
            // --help" gives the file name "--help". Only when nothing follows is the value
            // missing.
            if (i + 1 == arguments.size()) {
                line.error = "--screenshot needs a file name";
                return line;
            }
            // Stepping i past the value keeps the loop from reading it next as the volume.
            line.screenshot = arguments[++i];
        } else if (argument == "--view") {
            if (i + 1 == arguments.size()) {
                line.error = "--view needs a file name";
                return line;
            }
            line.view = arguments[++i];
        } else if (argument == "-platform" || argument == "--platform") {
            // Qt's own option; QApplication takes it and its value out.
            line.hasPlatformOption = true;
            // The value is skipped so that it does not become the volume; when the option stands
            // last, this only ends the loop.
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A single "-" does not get here, as the test wants more than one character; it is
            // taken as the volume.
            line.error = "unknown option " + argument;
            return line;
        } else if (line.volume.empty()) {
            line.volume = argument;
        } else {
            line.error = "only one volume can be opened";
            return line;
        }
    }
    // Each of these checks may replace the text of the one before: with --recovery, --screenshot
    // a.png and no volume, error ends as "--screenshot needs a volume". With --help none of them
    // applies.
    if (line.recovery && line.volume.empty() && !line.help) line.error = "--recovery needs a volume";
    if (!line.screenshot.empty() && line.volume.empty() && !line.help) line.error = "--screenshot needs a volume";
    if (!line.view.empty() && line.volume.empty() && !line.help) line.error = "--view needs a volume";
    return line;
}

std::string UsageText() {
    return "Usage: nalo [--recovery] [VOLUME]\n"
           "       nalo --list [--recovery] [--format=csv|json|body] VOLUME\n"
           "       nalo --extract DIR [--recovery] [--deep] [--only PATTERN] VOLUME\n"
           "Finds deleted files on a JFS or NTFS volume and copies them out; in recovery\n"
           "mode shows the volume's directory tree to copy files from it.\n"
           "\n"
           "  VOLUME        a block device (/dev/sdb1) or an image file of one volume; the\n"
           "                scan for deleted files starts at once. Without it, File >\n"
           "                Start scanning asks for one.\n"
           "  --recovery    show the volume's directory tree instead of scanning it\n"
           "  --screenshot FILE\n"
           "                when the scan has ended (or the tree is shown), save a picture\n"
           "                of the window as PNG and quit\n"
           "  --view NAME   when the scan has ended, select the file of that name and show\n"
           "                it in the file viewer and the extended-attribute viewer; with\n"
           "                --screenshot their pictures go beside: FILE-file.png, FILE-ea.png\n"
           "  --list        write the list to standard output instead of showing a window:\n"
           "                inode, name, type, size, the three dates (ISO 8601, as the\n"
           "                volume keeps them: UTC when Linux wrote it), attributes, EA\n"
           "                size, whether the data can be recovered and the folder a\n"
           "                deleted file was in; in recovery mode the whole tree with paths\n"
           "  --format=FORMAT\n"
           "                csv (the default), json, or body: the bodyfile lines mactime\n"
           "                reads, for a timeline of the deleted files (mactime -z UTC)\n"
           "  --extract DIR copy what --list would list into DIR (made when missing): the\n"
           "                deleted files, each in the folder it was in when the volume\n"
           "                tells it, or in recovery mode the whole tree; nothing there is\n"
           "                replaced, an incomplete copy is kept as NAME.incomplete; exit\n"
           "                code 0 only when everything was written whole, 3 otherwise\n"
           "  --deep        with --extract: the deep scan for deleted files (JFS)\n"
           "  --only PATTERN\n"
           "                with --extract: only files whose name matches the shell\n"
           "                pattern (with a '/' in it: whose path from the root does)\n"
           "  --help        this text\n"
           "\n"
           "Nothing is ever written to the volume that is read. Reading a block device\n"
           "usually needs root rights.\n";
}

}  // namespace nalo
