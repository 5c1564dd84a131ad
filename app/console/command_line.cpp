/*
 * Reads nalo's arguments with QCommandLineParser and turns them into a CommandLine, with error set
 * when the line is wrong. ParseCommandLine registers the rows of NaloOptions and Qt's own options,
 * parses, and then lets each row that was given write its field. CheckCombination judges the
 * options together after that, and only when no earlier error stands. RawArguments works beside
 * the parser to bring values back to their original bytes. The table drives both the registering
 * and the applying of options, while UsageText is written by hand.
 */
#include "command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cctype>
#include <cstdlib>
#include <map>

#include "suite_version.h"

namespace nalo {

namespace {

// Fills the field of one option from the raw text of its value (or "" for a switch);
// returns an error text, or "".
using ApplyOption = std::string (*)(CommandLine& line, const std::string& value);

// One option: its names, whether it takes a value, and the function that stores it. The long name
// must stand last, because ParseCommandLine looks the option up by names.back().
struct OptionRow {
    QStringList names;
    const char* valueName;  // nullptr: a switch
    ApplyOption apply;
};

// An unknown format leaves line.format as it was and comes back as the error text.
std::string ApplyFormat(CommandLine& line, const std::string& value) {
    std::optional<ListFormat> format = ParseListFormat(value);
    if (!format) return "unknown format " + value + " (csv, json or body)";
    line.format = *format;
    return "";
}

// Takes a decimal number from 1 to 65535. strtoul stops at the first character it cannot use, so
// "5x" leaves end at the 'x' and is refused, while "5" leaves it at the closing zero. A number too
// big for strtoul comes back as its largest value and fails the range check.
std::string ApplyPartition(CommandLine& line, const std::string& value) {
    char* end = nullptr;
    unsigned long number = std::strtoul(value.c_str(), &end, 10);
    // strtoul itself would accept a sign and turn "-1" into a huge number, so a leading sign is
    // refused by hand.
    if (value.empty() || *end != '\0' || value[0] == '-' || value[0] == '+' || number == 0 || number > 0xFFFF)
        return "--partition needs a partition number (1, 2, ... as lsblk numbers them), not \"" + value + "\"";
    line.partition = static_cast<std::uint32_t>(number);
    return "";
}

// The options of nalo itself; the order is the order of applying them.
const std::vector<OptionRow>& NaloOptions() {
    // Built on the first call and then shared by AddOptions and ParseCommandLine. When several
    // values are wrong the earlier row decides the message, so a bad --format is reported before a
    // bad --partition.
    static const std::vector<OptionRow> rows = {
        {{"h", "help"}, nullptr, [](CommandLine& l, const std::string&) { l.help = true; return std::string(); }},
        {{"version"}, nullptr, [](CommandLine& l, const std::string&) { l.version = true; return std::string(); }},
        {{"list"}, nullptr, [](CommandLine& l, const std::string&) { l.list = true; return std::string(); }},
        {{"r", "recovery"}, nullptr, [](CommandLine& l, const std::string&) { l.recovery = true; return std::string(); }},
        {{"format"}, "FORMAT", ApplyFormat},
        {{"partition"}, "N", ApplyPartition},
        {{"extract"}, "DIR", [](CommandLine& l, const std::string& v) { l.extract = v; return std::string(); }},
        {{"deep"}, nullptr, [](CommandLine& l, const std::string&) { l.deep = true; return std::string(); }},
        {{"only"}, "PATTERN", [](CommandLine& l, const std::string& v) { l.only = v; return std::string(); }},
        {{"screenshot"}, "FILE", [](CommandLine& l, const std::string& v) { l.screenshot = v; return std::string(); }},
        {{"view"}, "NAME", [](CommandLine& l, const std::string& v) { l.view = v; return std::string(); }},
    };
    return rows;
}

// Qt's own options, which QApplication takes out of the line: known here so that they
// are no mistake, never shown in the usage.
struct QtOption {
    const char* name;
    bool takesValue;
};
// The second field decides whether the next argument belongs to the option. In "-platform
// offscreen disk.img" offscreen is the value and disk.img the volume; if platform were listed as a
// switch, offscreen would become the volume.
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"display", true},         {"style", true},         {"stylesheet", true},
    {"session", true},    {"plugin", true},          {"platformpluginpath", true}, {"platformtheme", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"geometry", true},
    {"qmljsdebugger", true}, {"reverse", false},     {"widgetcount", false},  {"nograb", false},
    {"dograb", false},    {"sync", false},
};

void AddOptions(QCommandLineParser& parser) {
    // One dash or two alike, as Qt's own -platform needs; -r and -h stay as they are.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // A value name makes the parser demand a value; without one the option is a switch.
    for (const OptionRow& row : NaloOptions())
        parser.addOption(row.valueName ? QCommandLineOption(row.names, QString(), QString::fromLatin1(row.valueName))
                                       : QCommandLineOption(row.names));
    for (const QtOption& qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString(), qt.takesValue ? "VALUE" : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// Texts go back to the bytes they came as: a file name need not be valid in the locale.
class RawArguments {
public:
    // The parser hands back only decoded text, so the original bytes are kept under the decoded
    // form of each whole argument. When two arguments decode alike, emplace keeps the first.
    explicit RawArguments(const std::vector<std::string>& arguments) {
        for (const std::string& argument : arguments)
            raw_.emplace(QString::fromLocal8Bit(argument.c_str()), argument);
    }
    // The parser takes the first entry for the program's name and skips it, so one is put in
    // front; without it the first real argument would be lost.
    QStringList decoded(const std::vector<std::string>& arguments) const {
        QStringList list{QStringLiteral("nalo")};
        for (const std::string& argument : arguments) list << QString::fromLocal8Bit(argument.c_str());
        return list;
    }
    // A value given as its own argument (--view a.txt) is found in the map. One joined with '='
    // (--view=a.txt) is only a part of an argument, so it is not found and is encoded again for
    // the locale.
    std::string raw(const QString& text) const {
        auto found = raw_.find(text);
        return found != raw_.end() ? found->second : text.toLocal8Bit().toStdString();
    }

private:
    std::map<QString, std::string> raw_;
};

// Names the first unknown option, with one dash for a single letter and two for a word, however it
// was typed: "-foo" is reported as --foo. When no option is unknown, the parser's own sentence is
// fitted to the other messages, with a small first letter and no full stop.
std::string ParseError(const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.front();
        return "unknown option " + std::string(name.size() == 1 ? "-" : "--") + name.toStdString();
    }
    // "Missing value after '--format'."
    std::string text = parser.errorText().toStdString();
    // The cast to unsigned char is needed because tolower is undefined for most negative values.
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// The rules between options, once each is read.
std::string CheckCombination(const CommandLine& line, std::size_t volumes) {
    // The tests run in order and the first that fails gives the message: extraction, then the
    // listing, then the window. The count of volumes is passed in because line.volume holds only
    // the first.
    if (line.help || line.version) return "";
    if (!line.extract.empty()) {
        if (line.list) return "--extract does not go with --list";
        if (!line.screenshot.empty()) return "--screenshot does not go with --extract";
        if (!line.view.empty()) return "--view does not go with --extract";
        // Csv is also the default, so --format=csv cannot be told from no --format and passes;
        // json and body are refused.
        if (line.format != ListFormat::Csv) return "--format goes with --list";
        if (volumes > 1) return "only one volume can be extracted from";
        if (line.volume.empty()) return "--extract needs a volume";
        return "";
    }
    // Reached only without --extract, as the block above returns in every case.
    if (!line.only.empty()) return "--only goes with --extract";
    if (line.list) {
        if (!line.screenshot.empty()) return "--screenshot does not go with --list";
        if (!line.view.empty()) return "--view does not go with --list";
        if (volumes > 1) return "only one volume can be listed";
        if (line.volume.empty()) return "--list needs a volume";
        return "";
    }
    if (volumes > 1) return "only one volume can be opened";
    if (line.format != ListFormat::Csv) return "--format goes with --list";
    // The window may start without a volume, but not together with an option that acts on one.
    if (line.volume.empty()) {
        if (line.recovery) return "--recovery needs a volume";
        if (line.deep) return "--deep needs a volume";
        if (line.partition) return "--partition needs a volume";
        if (!line.screenshot.empty()) return "--screenshot needs a volume";
        if (!line.view.empty()) return "--view needs a volume";
    }
    return "";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    QCommandLineParser parser;
    AddOptions(parser);
    RawArguments raw(arguments);
    if (!parser.parse(raw.decoded(arguments))) {
        // A line that fails to parse but asks for help gets the help instead of an error. Apart
        // from help and error, the fields keep their defaults on this path.
        line.help = parser.isSet(QStringLiteral("help"));
        if (!line.help) line.error = ParseError(parser);
        return line;
    }
    for (const OptionRow& row : NaloOptions()) {
        // The long name also finds the short one, so -r counts as --recovery.
        if (!parser.isSet(row.names.back())) continue;
        std::string value = row.valueName ? raw.raw(parser.value(row.names.back())) : std::string();
        std::string error = row.apply(line, value);
        // The first error is kept, but the later rows are still applied.
        if (!error.empty() && line.error.empty()) line.error = error;
    }
    line.hasPlatformOption = parser.isSet(QStringLiteral("platform"));
    const QStringList volumes = parser.positionalArguments();
    if (!volumes.isEmpty()) line.volume = raw.raw(volumes.front());
    // With --help or --version a wrong value does not matter: "--help --format=xml" shows the
    // help.
    if (line.help || line.version) line.error.clear();
    if (line.error.empty()) line.error = CheckCombination(line, static_cast<std::size_t>(volumes.size()));
    return line;
}

std::string VersionText() { return std::string("nalo ") + NALO_SUITE_VERSION + "\n"; }

// Nothing here comes from NaloOptions, so a new row does not show up in the help until it is
// written in. The literals join into one string, so each line must carry its own line end.
std::string UsageText() {
    return "Usage: nalo [--recovery] [--deep] [--partition N] [VOLUME]\n"
           "       nalo --list [--recovery] [--deep] [--format=csv|json|body] [--partition N] VOLUME\n"
           "       nalo --extract DIR [--recovery] [--deep] [--only PATTERN] [--partition N] VOLUME\n"
           "       nalo --help | --version\n"
           "Finds deleted files on a JFS or NTFS volume and copies them out; in recovery\n"
           "mode shows the volume's directory tree to copy files from it.\n"
           "\n"
           "  VOLUME        a block device (/dev/sdb1) or an image file of one volume; the\n"
           "                scan for deleted files starts at once. Without it, File >\n"
           "                Start scanning asks for one. A whole disk (/dev/sdb, a disk\n"
           "                image) needs --partition; without it nalo lists the\n"
           "                partitions it holds and the option that opens each.\n"
           "  -r, --recovery\n"
           "                show the volume's directory tree instead of scanning it\n"
           "  --partition N open partition N of a whole disk, numbered as lsblk numbers\n"
           "                them: 1 to 4 the primary ones, logical ones from 5\n"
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
           "                replaced, an incomplete copy is kept as NAME.incomplete\n"
           "  --deep        the deep scan for deleted files (JFS): also the files of\n"
           "                removed folders, whose inodes the volume no longer maps (it\n"
           "                reads all free space), named with their folders where the\n"
           "                folders' own trees agree; in the window, the listing and the\n"
           "                extraction alike (not in recovery mode, which reads the tree)\n"
           "  --only PATTERN\n"
           "                with --extract: only files whose name matches the shell\n"
           "                pattern (with a '/' in it: whose path from the root does)\n"
           "  -h, --help    this text\n"
           "  --version     the suite's version\n"
           "  --            what follows is the volume, even when it begins with '-'\n"
           "\n"
           "Exit status: 0 success, 1 the volume could not be read, a folder of the tree\n"
           "could not be read whole (named on stderr) or the listing not written, 2 a\n"
           "wrong command line (the message and this text go to stderr); --extract: 0\n"
           "only when everything asked for was written whole, 1 the volume or the folder\n"
           "could not be used, 3 something was not written whole.\n"
           "Nothing is ever written to the volume that is read. Reading a block device\n"
           "usually needs root rights.\n";
}

}  // namespace nalo
