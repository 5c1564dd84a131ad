/*
 * Turns the argument list into RescueSettings and a CommandLine, or into an exit code with an
 * error line. ParseCommandLine sets aside a leading source, has the program's own option forms
 * rewritten through LongFormOf, and then lets getopt_long read one set of long options, whose
 * values TakeOption checks and stores. An operand left over can still supply the source. The first
 * error ends the parse, and options before it have already written to the settings by then, so
 * exitCode has to be looked at before they are used.
 */
#include "command_line.h"

#include <getopt.h>
#include <iconv.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

#include "option_translation.h"

namespace rescue {
namespace {

// The parentheses mark the two adjacent literals as one element: they join into a single string,
// with no comma missing between them.
const std::vector<const char*> kUsage = {
    ("Usage: Salvonix <block device or file> [/I=inumber] [/S[=inumber]] [/D[=N]] [/R] [/CPcpnumber] [/U[=inumber]] "
     "[/G=filename] [/O=path] [/A] [/2]\n\n"),
    "Default: /I=2, /CP1251\n",
    "<block device> - letter of rescuered drive (C:. D: e.t.c.), or number of physical disk (1:, 2: e.t.c.)\n",
    "D      - print directory & file only (with inode number) with level down N\n",
    "R      - remount drive\n",
    "I      - starting inode (directory)\n",
    "G=file - get file with fullpath specified, without drive letter\n",
    "O=path - path, where save rescuered files & dir\n",
    "U      - undelete file\n",
    "CP     - additional codepage\n",
    "S      - search any dir[=with parent inode]\n",
    "A      - search all\n",
    "2      - try 2nd superblock first\n",
    // The forms of this platform.
    "\nOn Linux the source is a block device or an image file (/dev/sdb1, volume.img), or n: for disk n\n",
    "N      - with /U=*: name restored files and recreate their folders as the volume still tells\n",
    "J      - list every inode the volume holds, with its times and size\n",
    "F=file - read the volume from this image file\n",
    "--partition=N - read partition N of a disk (n:, a disk device or image), numbered as lsblk does\n",
    "--deep - with /U=*: also the files of removed folders, found in free space, named by their folders\n",
    "--help, --version; long forms: --inode= --search-dirs[=] --print-only[=] --codepage= --undelete[=]\n",
    "  --get= --output= --all --secondary --file= --list-inodes --names --remount\n",
};

// The values the long options give getopt_long.
enum Option : int {
    // "h" is shared by -h and --help. The others start at 0x100, above any character, so they
    // cannot collide with "h" or with the "?" and ":" that getopt_long returns for errors.
    kHelp = 'h',
    kInode = 0x100,
    kSearchDirs,
    kPrintOnly,
    kRemount,
    kCodepage,
    kUndelete,
    kGet,
    kOutput,
    kAll,
    kSecondary,
    kFile,
    kListInodes,
    kNames,
    kPartition,
    kVersion,
    kDeep,
};

// The row of nulls has to stay last: getopt_long and the loop in TakesSeparateValue both stop at
// it.
const struct option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"inode", required_argument, nullptr, kInode},
    {"search-dirs", optional_argument, nullptr, kSearchDirs},
    {"print-only", optional_argument, nullptr, kPrintOnly},
    {"remount", no_argument, nullptr, kRemount},
    {"codepage", required_argument, nullptr, kCodepage},
    {"undelete", optional_argument, nullptr, kUndelete},
    {"get", required_argument, nullptr, kGet},
    {"output", required_argument, nullptr, kOutput},
    {"all", no_argument, nullptr, kAll},
    {"secondary", no_argument, nullptr, kSecondary},
    {"file", required_argument, nullptr, kFile},
    {"list-inodes", no_argument, nullptr, kListInodes},
    {"names", no_argument, nullptr, kNames},
    {"partition", required_argument, nullptr, kPartition},
    {"deep", no_argument, nullptr, kDeep},
    {nullptr, 0, nullptr, 0},
};

// How one of the program's own option letters takes its value.
enum class ValueForm { None, Optional, Required, Codepage };

struct OwnForm {
    char letter;
    ValueForm value;
    const char* longName;
};

// Each long name must be spelled as in kLongOptions, because LongFormOf builds the argument for
// getopt_long from it. Letters are kept in upper case, the form OwnFormOf compares with.
constexpr OwnForm kOwnForms[] = {
    {'I', ValueForm::Required, "inode"},      {'S', ValueForm::Optional, "search-dirs"},
    {'D', ValueForm::Optional, "print-only"}, {'R', ValueForm::None, "remount"},
    {'C', ValueForm::Codepage, "codepage"},   {'U', ValueForm::Optional, "undelete"},
    {'G', ValueForm::Required, "get"},        {'O', ValueForm::Required, "output"},
    {'A', ValueForm::None, "all"},            {'2', ValueForm::None, "secondary"},
    {'F', ValueForm::Required, "file"},       {'J', ValueForm::None, "list-inodes"},
    {'N', ValueForm::None, "names"},
};

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// byte of a UTF-8 name can be where char is signed.
const OwnForm* OwnFormOf(char letter) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const OwnForm& form : kOwnForms)
        if (form.letter == upper) return &form;
    return nullptr;
}

// "/D=3" as "--print-only=3", or nothing when the argument is not in one of the
// program's own forms. The character after the letter must be "=" (for /CP the "P"), so
// that a path such as "/dev/sdb" is never read as "/D".
std::optional<std::string> LongFormOf(std::string_view argument) {
    // A second "-" means the argument is in a GNU form already and needs no rewriting.
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-') || argument[1] == '-') return std::nullopt;
    const OwnForm* form = OwnFormOf(argument[1]);
    if (form == nullptr) return std::nullopt;
    const std::string name = std::string("--") + form->longName;
    std::string_view rest = argument.substr(2);
    switch (form->value) {
    // Nothing may follow the letter here, so "/R" becomes "--remount" while "/Rx" is no option of
    // this form.
    case ValueForm::None: return rest.empty() ? std::optional(name) : std::nullopt;
    case ValueForm::Optional:
        if (rest.empty()) return name;
        [[fallthrough]];
    case ValueForm::Required:
        // The "=" stays in rest and is reused: "/I=5" gives "--inode" + "=5". An empty value as in
        // "/G=" passes here and is refused later by TakeOption.
        if (rest.empty() || rest[0] != '=') return std::nullopt;
        return name + std::string(rest);
    case ValueForm::Codepage:
        // "/CP866" leaves "P866" after the letter; dropping the "P" gives "--codepage=866".
        if (rest.empty() || (rest[0] != 'P' && rest[0] != 'p')) return std::nullopt;
        return name + "=" + std::string(rest.substr(1));
    }
    return std::nullopt;
}

bool TakesSeparateValue(std::string_view argument) {
    // With "=" in the argument the value is already attached. Options with an optional value never
    // take the next argument, so only required_argument rows count below.
    if (argument.rfind("--", 0) != 0 || argument.find('=') != std::string_view::npos) return false;
    for (const struct option* o = kLongOptions; o->name != nullptr; ++o)
        if (o->has_arg == required_argument && argument.substr(2) == o->name) return true;
    return false;
}

// A digit string that fits 32 bits.
std::optional<std::uint32_t> StrictNumber(const char* text) {
    // Ten characters at most, so the sum below stays under 10^10 and cannot overflow 64 bits.
    if (text == nullptr || *text == '\0' || std::strlen(text) > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c))) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    // "4294967295" is still accepted, "4294967296" has ten digits too but is refused here.
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// A code page the name handling can convert from: up to four digits that iconv knows.
bool KnownCodepage(const std::string& value) {
    // StrictNumber keeps anything but digits out of the name given to iconv; "0" and "0000" are
    // refused as well.
    if (value.empty() || value.size() > 4 || !StrictNumber(value.c_str()) || *StrictNumber(value.c_str()) == 0)
        return false;
    // Opened only as a probe: 1251 is tried as "CP1251", and the descriptor is closed again at
    // once.
    iconv_t conversion = iconv_open("UTF-8", ("CP" + value).c_str());
    if (conversion == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(conversion);
    return true;
}

// A bad value ends with exit code 1, an unknown option or misplaced argument with 2 and a hint at
// --help.
ParseResult BadValue(const std::string& line) { return {kExitFailure, line}; }
ParseResult BadOption(const std::string& line) {
    return {kExitBadOption, line + "Try 'salvonix --help' for the options.\n"};
}

// One option getopt_long found, with its value.
ParseResult TakeOption(int option, const char* value, RescueSettings& s, CommandLine& line) {
    // value is null when an optional value was left out; text is then empty, so cases that must
    // tell "/S" from "/S=" test value itself.
    const std::string text = value != nullptr ? value : "";
    switch (option) {
    case kHelp: line.help = true; break;
    case kVersion: line.version = true; break;
    case kInode: {
        auto inode = StrictNumber(value);
        if (!inode || *inode == 0) return BadValue("Wrong inode number \"" + text + "\"\n");
        s.startInode = *inode;
        break;
    }
    case kSearchDirs: {
        // "/S" counts as 0, but "/S=" reaches StrictNumber with an empty string and is refused.
        // The limit of INT32_MAX keeps the cast to a signed field from turning negative.
        auto parent = value != nullptr ? StrictNumber(value) : std::optional<std::uint32_t>(0);
        if (!parent || *parent > INT32_MAX) return BadValue("Wrong parent inode \"" + text + "\"\n");
        // No directory has parent 0: 0 asks for every directory, as no value does.
        s.searchDirs = *parent != 0 ? static_cast<std::int32_t>(*parent) : 1;
        break;
    }
    case kPrintOnly: {
        auto levels = value != nullptr ? StrictNumber(value) : std::optional<std::uint32_t>(0);
        if (!levels) return BadValue("Wrong level count \"" + text + "\"\n");
        // Counts how often the option was given, while the level limit is that of the last one:
        // "/D=3" followed by "/D" leaves 0.
        ++s.printOnly;
        s.levelLimit = *levels;
        break;
    }
    case kRemount:
        s.remountOnly = 1;
        line.echoes.push_back("Remounting....\n");
        break;
    case kCodepage:
        if (!KnownCodepage(text)) return BadValue("Wrong codepage " + text + "\n");
        // The probe used the "CP" prefix, but the setting is stored with another one: "/CP866"
        // gives "IBM-866".
        s.extraCodepage = "IBM-" + text;
        break;
    case kUndelete: {
        ++s.undelete;
        // A plain "/U" leaves undeleteParent as it was; "*" sets it to 1, and a number sets it to
        // that number.
        if (value == nullptr) break;
        if (text == "*") {
            s.undeleteParent = 1;
            break;
        }
        auto parent = StrictNumber(value);
        if (!parent || *parent > INT32_MAX) return BadValue("Wrong inode number \"" + text + "\"\n");
        s.undeleteParent = static_cast<std::int32_t>(*parent);
        break;
    }
    case kGet:
        if (text.empty()) return BadValue("Wrong path \"\" for /G=\n");
        // A longer path is cut to PATH_MAX bytes, not refused, and the echo shows the cut form.
        s.getPath = text.substr(0, PATH_MAX);
        line.echoes.push_back("Opt G: " + *s.getPath + "\n");
        break;
    case kOutput:
        if (text.empty()) return BadValue("Wrong Output directory \"\"\n");
        s.outputGiven = true;
        s.outputDir = text;
        break;
    case kAll: s.searchAll = 1; break;
    case kSecondary: s.secondCopyFirst = true; break;
    case kFile:
        if (text.empty()) return BadValue("Wrong image file \"\" for /F=\n");
        s.imageFile = text;
        line.echoes.push_back("Opt F " + text + "\n");
        break;
    case kListInodes: s.listAll = 1; break;
    case kNames: s.namesFromLog = true; break;
    case kDeep: s.deepSearch = true; break;
    case kPartition: {
        auto number = StrictNumber(value);
        if (!number || *number == 0) return BadValue("Wrong partition number \"" + text + "\"\n");
        line.partition = *number;
        break;
    }
    default: break;
    }
    // The default exitCode of -1 tells the loop in ParseCommandLine to go on.
    return {};
}

// An argument that is neither an option nor the source.
ParseResult StrayArgument(const std::string& argument, bool looksLikeOption) {
    // Drops the "/" or "-" of a short form, so "/X" is reported as "X", while "--foo" is shown
    // whole.
    if (looksLikeOption) return BadOption("Illegal options \"" + argument.substr(argument[1] == '-' ? 0 : 1) + "\"\n");
    return BadOption("Unexpected argument \"" + argument +
                     "\": the volume is read from one source, the first argument\n");
}

bool LooksLikeOption(const std::string& argument) {
    // A lone "/" or "-" is an operand. This also guarantees the second character that
    // StrayArgument looks at.
    if (argument.size() < 2) return false;
    if (argument[0] == '-') return true;
    // "/X" or "/Xyz": an option letter; "/tmp/x": a path.
    return argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

}  // namespace

const std::vector<const char*>& UsageLines() { return kUsage; }

ParseResult ParseCommandLine(int argc, char** argv, RescueSettings& settings, CommandLine& line) {
    int first = 1;
    // The source comes first, whatever it looks like, unless it is an option of the GNU
    // forms (so "salvonix -h" asks for help).
    if (argc > 1 && argv[1][0] != '-') {
        line.source = argv[1];
        first = 2;
    }
    const tools::OptionForms forms{
        [](const std::string& argument) { return LongFormOf(argument); },
        [](const std::string& argument) {
            // Only -h and the "--" forms count as options for getopt_long; any other argument that
            // looks like an option is a stray, which ends the parse below.
            if (argument == "-h" || argument.rfind("--", 0) == 0) return tools::ArgumentKind::Option;
            return LooksLikeOption(argument) ? tools::ArgumentKind::Stray : tools::ArgumentKind::Operand;
        },
        [](const std::string& option) { return TakesSeparateValue(option); },
    };
    tools::TranslatedLine translated = tools::TranslateOptions(argc, argv, first, "salvonix", forms);
    if (translated.stray) return StrayArgument(*translated.stray, true);
    std::vector<std::string>& operands = translated.operands;
    tools::GetoptArguments arguments(translated.arguments);
    int option = 0;
    // "+" stops at the first non-option instead of reordering the arguments; the ":" after it
    // makes a missing value return ":" rather than "?" and keeps getopt_long from printing
    // messages of its own.
    while ((option = getopt_long(arguments.count(), arguments.vector(), "+:h", kLongOptions, nullptr)) != -1) {
        if (option == ':') return BadValue(std::string("Option ") + arguments.last() + " needs a value\n");
        if (option == '?') return StrayArgument(arguments.last(), true);
        if (ParseResult result = TakeOption(option, optarg, settings, line); result.exitCode >= 0) return result;
    }
    arguments.takeRest(operands);
    for (const std::string& operand : operands) {
        // The first operand becomes the source if argv[1] was an option, as in "--inode=5
        // /dev/sdb1"; any further one is an error.
        if (line.source) return StrayArgument(operand, false);
        line.source = operand;
    }
    // Checked after all options are read, so --deep may come before or after /U=*. The "*" was
    // stored as parent 1, which is what is compared here; --help and --version skip the check.
    if (settings.deepSearch && !(settings.undelete && settings.undeleteParent == 1) && !line.help && !line.version)
        return BadOption("--deep goes with /U=*\n");
    return {};
}

}  // namespace rescue
