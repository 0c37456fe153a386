/*
 * Turns an argument list into one of seven publishing commands and an exit status. RunCommandLine
 * answers requests for help, then passes the arguments after the command name to a method of
 * Command. That method splits them with Parse, refuses wrong usage and hands the real work to the
 * signing, manifest, mirror check and tally functions. Results go to the output stream and
 * messages to the error stream, so a result can be piped on its own. KeysOf settles which public
 * keys apply for both check and verify-file.
 */
#include "publish/cli.h"

#include "engine/downloader.h"
#include "engine/manifest.h"
#include "engine/settings.h"
#include "install/package_signature.h"
#include "install/publisher_keys.h"
#include "publish/file_signature.h"
#include "publish/manifest_writer.h"
#include "publish/mirror_check.h"
#include "publish/mirror_url.h"
#include "publish/printable.h"
#include "publish/quiet_stderr.h"
#include "publish/report_table.h"
#include "publish/report_tally.h"
#include "publish/secret_key.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <map>
#include <optional>

namespace heyu::publish {

namespace {

// Limits, defaults and statuses in this text are typed by hand, so a change in the code needs the
// same change here: the 14 days repeat kDefaultExpiryDays, and dlheyu.txt repeats the fallback in
// Command::manifest. The raw string ends at the first closing parenthesis followed by a double
// quote, so the text must not contain that pair.
constexpr char kUsage[] = R"(NAME
    heyu-publish - make, sign and check the mirror manifest of the installer, and sign the
    installer file itself

SYNOPSIS
    heyu-publish keygen KEYFILE
    heyu-publish manifest --package FILE --mirror URL [--mirror URL ...]
                          [--sign KEYFILE [--expires DAYS] [--serial N]] [-o FILE]
    heyu-publish check [SOURCE] [--key PUBLIC] [--quick] [--json] [--timeout SECONDS]
    heyu-publish stats [--csv] LOG...
    heyu-publish sign-file FILE --sign KEYFILE
    heyu-publish verify-file FILE [--key PUBLIC] [--keys-file FILE]
    heyu-publish public-pem PUBLIC
    heyu-publish --help

DESCRIPTION
    The installer reads its mirrors from the manifest dlheyu.txt on the update server (FTP, port
    888, /Skin/dlheyu.txt), probes each, downloads the package from the fastest and checks it
    against the manifest's MD5 and, when it was built with publisher keys (HEYU_PUBLISHER_KEYS),
    against the manifest's signed [Sign] section.

COMMANDS
    keygen KEYFILE
        Makes an Ed25519 key pair. The secret key goes to the new file KEYFILE with mode 0600; an
        existing KEYFILE (or a link of that name) is refused, never overwritten. The public key is
        printed on standard output in the form HEYU_PUBLISHER_KEYS takes (base64 of 32 bytes).

    manifest --package FILE --mirror URL [--mirror URL ...]
             [--sign KEYFILE [--expires DAYS] [--serial N]] [-o FILE]
        Writes the manifest for the package FILE served at the given mirror URLs, in the order
        given: CRLF lines, [DLurl] numbered from 0, [MD5] Md5 with the package's 32 lowercase hex
        digits. A URL the installer cannot use is refused with the reason: a scheme other than
        http, https or ftp, more than 511 characters, control characters, blanks or characters
        outside printable ASCII, no host. An https mirror needs a certificate that the users'
        systems trust; check shows whether this machine does.
        --sign KEYFILE
            Adds a [Sign] section: the product, the release serial, the package's SHA-256 and size
            and an expiry, signed with the secret key in KEYFILE (which nobody but its owner may
            read). Installers without keys ignore it.
        --expires DAYS
            The statement expires DAYS days from now: 1 to 45, default 14. Installers refuse an
            expiry more than 45 days ahead, so sign again before it passes.
        --serial N
            The release serial (0 to 999999999999999999), default the signing time in Unix
            seconds, so a later statement carries a higher serial. Installers refuse a serial
            below the floor they were built with and below the highest they have verified before:
            an older release cannot be served again. Give a serial of your own only above every
            serial signed before.
        -o FILE
            Where to write (default dlheyu.txt; - for standard output). The file is replaced in
            one step.

    check [SOURCE] [--key PUBLIC] [--quick] [--json] [--timeout SECONDS]
        Reads the manifest SOURCE with the installer's own reader: an ftp:// or http:// URL
        (default: the installer's, ftp://<update host>:888/Skin/dlheyu.txt) or a local file. Then,
        for every mirror, as the installer does: one timed TCP connect, a request without body
        for the status, the announced size and any redirect (which the installer does not
        follow), and a download with the installer's downloader whose MD5 and signature are
        checked. Prints one row per mirror and names the mirror the installer would choose.
        --key PUBLIC
            Public keys (';' or ',' between them; may be repeated) to check the signature with,
            as an installer built with them would. Default: the keys this program was built with;
            with none, the signature is not checked, as such an installer would not.
        --quick
            Downloads nothing: only the status and the announced size, compared with the signed
            size; the signature is checked against the statement alone.
        --json
            One JSON object on standard output instead of the table.
        --timeout SECONDS
            Limit for each connect and for a transfer that stalls (default: the installer's).
        A progress line goes to standard error while it works, when that is a terminal.

    stats [--csv] LOG...
        Counts the install reports in the statistics endpoint's access logs, as the log format
        heyu_report of deploy/nginx.conf writes them: plain or gzip'd, rotated files in any
        order. Prints one row per day (the server's local date) and distributor (the OEM
        identifier, percent-decoding undone): the reports of each type (1 verified, 2 mismatch
        or refused signature, 3 no digest, 4 user quit) and the success share, type 1 among
        types 1 to 3 (each installer that finished its download sent one of them; a quit may
        follow any). Lines of another form are counted as malformed and skipped.
        --csv
            CSV for a spreadsheet (day, distributor, verified, mismatch, no_digest, quit,
            success_share as a fraction); the count of malformed lines goes to standard error.

    sign-file FILE --sign KEYFILE
        Vouches for a file handed out as it is, such as the single-file installer: writes FILE.sig,
        the Ed25519 signature of the whole file made with the secret key in KEYFILE, as its raw
        64 bytes (what libsodium's crypto_sign_verify_detached and `openssl pkeyutl -verify
        -rawin` take), and FILE.sha256, its SHA-256 in the form of sha256sum (`sha256sum -c
        FILE.sha256` checks it). Both are replaced when they exist. Files up to 4 GiB.

    verify-file FILE [--key PUBLIC] [--keys-file FILE]
        Checks FILE against FILE.sig with the publisher's public keys, and against FILE.sha256
        when that exists. Prints the key that signed it and the SHA-256; otherwise every reason
        the file is not vouched for: no FILE.sig, a FILE.sig that is not 64 bytes, a signature
        that no key verifies (the file or the signature was changed, or another key signed it),
        a SHA-256 other than the one FILE.sha256 names.
        --key PUBLIC
            Public keys as HEYU_PUBLISHER_KEYS takes them (base64 of 32 bytes, ';' or ',' between
            them; may be repeated).
        --keys-file FILE
            A file of such keys, also one a line; blank lines and lines beginning with # are
            skipped.
        Default: the keys this program was built with.

    public-pem PUBLIC
        Prints the public key PUBLIC (base64 of 32 bytes) in the PEM form openssl reads, for
        `openssl pkeyutl -verify -pubin -inkey KEY.pem -rawin -in FILE -sigfile FILE.sig`.

EXIT STATUS
    0   done; for check: every mirror would give a verified installation (--quick: answers
        with the right size); for verify-file: the file is the one the key holder signed
    1   check: at least one mirror would not; verify-file: the file is not vouched for
    2   wrong usage, or an argument refused (a mirror URL, a number, a key)
    3   a file or the manifest could not be read or written (stats: what was read is printed)
)";

// A signed statement's default lifetime.
constexpr std::int64_t kDefaultExpiryDays = 14;
// The largest serial a statement carries: 18 digits, so the installer's reader takes it.
constexpr std::int64_t kMaxSerial = 999999999999999999;

// The options of one command: repeated ones keep every value.
struct ParsedArgs {
    // Arguments that are not options, in the order given. A lone "-" counts as one, and so does
    // everything after "--".
    QStringList positional;
    // Keyed by the option name with its dashes: "--key A --key=B" is stored as "--key" with the
    // list A, B.
    std::map<QString, QStringList> values;
    // Only presence counts: Parse stores true and never false, so flag() just looks for the name.
    std::map<QString, bool> flags;
    // Empty when parsing succeeded. Test it before using the other fields: Parse stops at the
    // first fault, so they then hold only what came before it.
    QString error;

    // The last value wins: "--expires 5 --expires 9" gives 9. A command that must refuse repeats
    // has to count them with all().
    std::optional<QString> one(const QString& name) const {
        const auto it = values.find(name);
        if (it == values.end() || it->second.isEmpty())
            return std::nullopt;
        return it->second.back();
    }
    // An option that was not given yields an empty list, so callers can loop over the result
    // without a separate test.
    QStringList all(const QString& name) const {
        const auto it = values.find(name);
        return it == values.end() ? QStringList() : it->second;
    }
    bool flag(const QString& name) const { return flags.count(name) != 0; }
};

// Splits `args` by the options the command knows: `valued` take a value (next argument or after
// '='), `switches` take none. "--" ends the options.
ParsedArgs Parse(const QStringList& args, const QStringList& valued, const QStringList& switches) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    // A plain index rather than a range loop, because an option that takes its value from the next
    // argument moves i past it.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // "-" stays positional because it starts with a dash but names no option. After "--" even
        // "-x" or "--key" is taken as an ordinary argument.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == u"--") {
            optionsEnded = true;
            continue;
        }
        QString name = arg;
        std::optional<QString> value;
        const qsizetype eq = arg.indexOf(u'=');
        // Only long options are split at "=", and at the first one: "--package=a=b.bin" gives the
        // value "a=b.bin". "-o=x" stays whole and is reported as an unknown option.
        if (arg.startsWith(u"--") && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        // A switch with a value attached, such as "--quick=1", fails this test and ends as an
        // unknown option instead of being taken as set.
        if (switches.contains(name) && !value) {
            parsed.flags[name] = true;
        } else if (valued.contains(name)) {
            if (!value) {
                // The option is the last argument, so there is nothing left to take as its value.
                if (i + 1 >= args.size()) {
                    parsed.error = QStringLiteral("%1 needs a value").arg(name);
                    return parsed;
                }
                // The next argument is taken whatever it looks like. That lets "-o -" mean
                // standard output, but it also makes "--sign --serial" read "--serial" as the name
                // of the key file.
                value = args[++i];
            }
            parsed.values[name].push_back(*value);
        } else {
            parsed.error = QStringLiteral("unknown option %1").arg(arg);
            return parsed;
        }
    }
    return parsed;
}

// The keys of --key and --keys-file; the built-in ones when neither is given.
std::optional<std::vector<PublicKey>> KeysOf(const ParsedArgs& parsed, QString* error, bool* ioError) {
    // On failure the result is empty and `error` holds the reason. `ioError` is set to true only
    // when a keys file cannot be opened and is never cleared here, so the caller must start it at
    // false.
    std::vector<PublicKey> keys;
    const QStringList keyTexts = parsed.all(QStringLiteral("--key"));
    const QStringList keyFiles = parsed.all(QStringLiteral("--keys-file"));
    // The built-in list may be empty, and that is no failure here. Each caller decides: verifyFile
    // refuses an empty list, check goes on with it.
    if (keyTexts.isEmpty() && keyFiles.isEmpty())
        return PublisherKeys();
    for (const QString& text : keyTexts) {
        const std::optional<std::vector<PublicKey>> parsedKeys = ParsePublicKeyList(text.toStdString());
        // A text that parses but yields no key is refused too, so a given option always adds at
        // least one key.
        if (!parsedKeys || parsedKeys->empty()) {
            *error = QStringLiteral("--key %1 is no public key (base64 of 32 bytes)").arg(text);
            return std::nullopt;
        }
        // Keys are appended, not merged: those of --key come first, then those of the keys files,
        // each in command line order. CheckFile tries them in that order.
        keys.insert(keys.end(), parsedKeys->begin(), parsedKeys->end());
    }
    for (const QString& path : keyFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the keys file %1: %2").arg(path, file.errorString());
            *ioError = true;
            return std::nullopt;
        }
        // Remembers the count so that this file is judged by itself. A file of nothing but
        // comments is refused even when earlier options already supplied keys.
        const std::size_t before = keys.size();
        int lineNumber = 0;
        for (const QByteArray& rawLine : file.read(1 << 20).split('\n')) {
            // Counted before blank and comment lines are skipped, so the number in the message is
            // the line's real position in the file.
            ++lineNumber;
            // Trimming also removes the carriage return of a file with CRLF line ends.
            const QByteArray line = rawLine.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            // One line may hold several keys, as it goes through the same list parser as --key.
            const std::optional<std::vector<PublicKey>> parsedKeys = ParsePublicKeyList(line.toStdString());
            if (!parsedKeys || parsedKeys->empty()) {
                *error = QStringLiteral("%1:%2 holds no public key (base64 of 32 bytes)")
                             .arg(path)
                             .arg(lineNumber);
                return std::nullopt;
            }
            keys.insert(keys.end(), parsedKeys->begin(), parsedKeys->end());
        }
        // Reached only when every line was blank or a comment, since a line that is neither adds a
        // key or ends the function.
        if (keys.size() == before) {
            *error = QStringLiteral("the keys file %1 holds no key").arg(path);
            return std::nullopt;
        }
    }
    return keys;
}

// Carries the two output streams and one method per command. The streams are borrowed: they must
// stay open as long as the object is used, and it never closes them. Each command method takes the
// arguments after the command name and returns the process's exit status.
class Command {
public:
    Command(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

    // Returns the status it was given, so an error path is a single return statement that prints
    // and ends the command.
    int fail(int status, const QString& message) const {
        std::fprintf(m_err, "heyu-publish: %s\n", message.toLocal8Bit().constData());
        // The hint follows usage errors only. After a failed read or write the help text would not
        // tell the user anything useful.
        if (status == kExitUsage)
            std::fprintf(m_err, "Try 'heyu-publish --help'.\n");
        return status;
    }
    // Writes by length and not through a format string, so percent signs in a URL or file name
    // come out as they are.
    void print(const QByteArray& text) const {
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), m_out);
    }
    // Adds a line end but no program name. Callers that report an error this way, as stats and
    // verifyFile do, put "heyu-publish: " in front themselves.
    void note(const QString& text) const { std::fprintf(m_err, "%s\n", text.toLocal8Bit().constData()); }

    int keygen(const QStringList& args) const;
    int manifest(const QStringList& args) const;
    int check(const QStringList& args) const;
    int stats(const QStringList& args) const;
    int signFile(const QStringList& args) const;
    int verifyFile(const QStringList& args) const;
    int publicPem(const QStringList& args) const;

private:
    std::FILE* m_out;
    std::FILE* m_err;
};

// WriteNewKeyPair stores the secret key and returns only the public one. The public key goes alone
// to standard output so that a script can capture it, and the advice for a person goes to the
// error stream.
int Command::keygen(const QStringList& args) const {
    const ParsedArgs parsed = Parse(args, {}, {});
    if (!parsed.error.isEmpty())
        return fail(kExitUsage, parsed.error);
    if (parsed.positional.size() != 1)
        return fail(kExitUsage, QStringLiteral("keygen takes one KEYFILE"));
    QString error;
    const std::optional<PublicKey> key = WriteNewKeyPair(parsed.positional[0], &error);
    if (!key)
        return fail(kExitIo, error);
    print(PublicKeyText(*key).toLatin1() + '\n');
    note(QStringLiteral("secret key written to %1 (mode 0600); build installers with "
                        "-DHEYU_PUBLISHER_KEYS=%2")
             .arg(parsed.positional[0], PublicKeyText(*key)));
    return kExitOk;
}

// Arguments are checked first, then the key and the package are read, and the output is written
// last. A refused option or an unreadable input therefore leaves an existing manifest as it was.
int Command::manifest(const QStringList& args) const {
    const ParsedArgs parsed =
        Parse(args,
              {QStringLiteral("--package"), QStringLiteral("--mirror"), QStringLiteral("--sign"),
               QStringLiteral("--expires"), QStringLiteral("--serial"), QStringLiteral("-o"),
               QStringLiteral("--output")},
              {});
    if (!parsed.error.isEmpty())
        return fail(kExitUsage, parsed.error);
    if (!parsed.positional.isEmpty())
        return fail(kExitUsage, QStringLiteral("unexpected argument %1").arg(parsed.positional[0]));
    const std::optional<QString> package = parsed.one(QStringLiteral("--package"));
    // one() would quietly take the last of several packages, so repeats are counted and refused.
    if (!package || parsed.all(QStringLiteral("--package")).size() > 1)
        return fail(kExitUsage, QStringLiteral("manifest needs exactly one --package FILE"));
    const QStringList mirrors = parsed.all(QStringLiteral("--mirror"));
    if (mirrors.isEmpty())
        return fail(kExitUsage, QStringLiteral("manifest needs at least one --mirror URL"));
    // The position in the message counts from 0, as the [DLurl] entries do: for the second
    // --mirror it says "mirror 1".
    for (qsizetype i = 0; i < mirrors.size(); ++i) {
        if (const std::optional<QString> why = UrlRefusal(mirrors[i]))
            return fail(kExitUsage, QStringLiteral("mirror %1 refused: %2: %3").arg(i).arg(mirrors[i], *why));
    }
    const std::optional<QString> signKey = parsed.one(QStringLiteral("--sign"));
    const std::optional<QString> expires = parsed.one(QStringLiteral("--expires"));
    const std::optional<QString> serialText = parsed.one(QStringLiteral("--serial"));
    // Both values exist only inside the signed statement, so without --sign they would have no
    // effect. Refusing them tells the user that the manifest would be unsigned.
    if (!signKey && (expires || serialText))
        return fail(kExitUsage, QStringLiteral("--expires and --serial need --sign"));
    std::int64_t days = kDefaultExpiryDays;
    if (expires) {
        bool ok = false;
        days = expires->toLongLong(&ok);
        if (!ok || days < 1 || days * 86400 > kMaxExpiryAheadSeconds)
            return fail(kExitUsage, QStringLiteral("--expires takes a number of days from 1 to %1, not %2")
                                        .arg(kMaxExpiryAheadSeconds / 86400)
                                        .arg(*expires));
    }
    // The clock is read once for both the default serial and the expiry. With neither option
    // given, the expiry is exactly the serial plus 14 * 86400 = 1209600 seconds.
    const std::int64_t signedAt = NowUnixSeconds();
    std::int64_t serial = signedAt;
    if (serialText) {
        bool ok = false;
        serial = serialText->toLongLong(&ok);
        // Comparing the text with the number printed back demands the plain decimal form. "007"
        // and "+7" both convert to 7, but neither equals "7", so they are refused.
        if (!ok || serial < 0 || serial > kMaxSerial || *serialText != QString::number(serial))
            return fail(kExitUsage, QStringLiteral("--serial takes a number from 0 to %1, not %2")
                                        .arg(kMaxSerial)
                                        .arg(*serialText));
    }
    // "-o" and "--output" are stored under separate names, so "-o" wins when both are given,
    // whatever their order.
    QString output =
        parsed.one(QStringLiteral("-o"))
            .value_or(parsed.one(QStringLiteral("--output")).value_or(QStringLiteral("dlheyu.txt")));

    QString error;
    std::optional<PackageStatement> statement;
    SecretKey secret;
    // Read before the package is hashed, so an unusable key file is reported without going through
    // the whole package first.
    if (signKey && !ReadSecretKey(*signKey, secret, &error))
        return fail(kExitIo, error);
    // Needed for an unsigned manifest too, because the MD5 goes into it either way.
    const std::optional<PackageDigests> digests = DigestPackageFile(*package, &error);
    if (!digests)
        return fail(kExitIo, error);
    // Without --sign the statement stays empty, and ManifestText is handed that empty optional.
    if (signKey)
        statement = SignPackage(*digests, signedAt + days * 86400, serial, secret);
    const QByteArray text = ManifestText(mirrors, digests->md5, statement);

    // Returns before the summary below, so writing to standard output prints the manifest and
    // nothing else.
    if (output == u"-") {
        print(text);
        return kExitOk;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a server reading
    // this path sees the old manifest or the new one, never half of it. A short write fails the
    // condition before commit, and the old file remains.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return fail(kExitIo, QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
    note(QStringLiteral("%1: %2 mirror(s), %3 bytes, MD5 %4%5")
             .arg(output)
             .arg(mirrors.size())
             .arg(digests->size)
             .arg(digests->md5)
             .arg(statement ? QStringLiteral(", signed, serial %1, expires %2")
                                  .arg(statement->serial, statement->expires)
                            : QString()));
    return kExitOk;
}

// Fetches or opens the manifest, reads its mirrors, has CheckMirrors try them, and prints the
// result as a table or JSON. Failing to get any mirror out of the manifest is status 3. Status 1
// is kept for a manifest that was read but has a mirror that failed.
int Command::check(const QStringList& args) const {
    const ParsedArgs parsed = Parse(args, {QStringLiteral("--key"), QStringLiteral("--timeout")},
                                    {QStringLiteral("--quick"), QStringLiteral("--json")});
    if (!parsed.error.isEmpty())
        return fail(kExitUsage, parsed.error);
    if (parsed.positional.size() > 1)
        return fail(kExitUsage, QStringLiteral("check takes one SOURCE"));

    CheckOptions options;
    options.quick = parsed.flag(QStringLiteral("--quick"));
    // Taken once and passed along, so every mirror is judged against the same moment however long
    // the check runs.
    options.nowUnix = NowUnixSeconds();
    QString keyError;
    bool keyIoError = false;
    const std::optional<std::vector<PublicKey>> keys = KeysOf(parsed, &keyError, &keyIoError);
    // Always a usage error: check does not accept --keys-file, so KeysOf cannot fail here on
    // reading a file, and keyIoError needs no test.
    if (!keys)
        return fail(kExitUsage, keyError);
    // May be empty, unlike in verifyFile. The signature is then left unchecked, as the usage text
    // says.
    options.keys = *keys;
    if (const std::optional<QString> timeout = parsed.one(QStringLiteral("--timeout"))) {
        bool ok = false;
        const int seconds = timeout->toInt(&ok);
        // The upper limit also keeps the conversion to milliseconds within an int: 3600 * 1000 is
        // 3600000.
        if (!ok || seconds < 1 || seconds > 3600)
            return fail(kExitUsage,
                        QStringLiteral("--timeout takes seconds from 1 to 3600, not %1").arg(*timeout));
        // These settings belong to the whole process and are not restored afterwards. They must be
        // set before the manifest is fetched and the mirrors are checked, or the given limit would
        // come too late.
        Settings().connectTimeoutMs = seconds * 1000;
        Settings().downloadConnectTimeoutS = seconds;
        Settings().downloadStallTimeoutS = seconds;
    }

    const QString source = parsed.positional.isEmpty() ? Settings().manifestUrl : parsed.positional[0];
    // Declared at function level because the folder is removed when this object is destroyed.
    // Inside the block below, the fetched manifest would be gone before ReadManifest opens it.
    QTemporaryDir scratch;
    QString manifestPath = source;
    if (source.contains(QStringLiteral("://"))) {
        if (!scratch.isValid())
            return fail(kExitIo, QStringLiteral("cannot make a temporary folder"));
        manifestPath = scratch.filePath(QStringLiteral("dlheyu.txt"));
        CDownloader downloader;
        // The lambda limits how long the QuietStderr object lives: it is destroyed when the
        // download returns, before the messages below are written.
        const bool created = [&] {
            const QuietStderr quiet;
            return downloader.Download(source, manifestPath, WindowHandle{}) != 0;
        }();
        // Covers only a result of zero from Download. A transfer that brought nothing shows up
        // below as a manifest without entries.
        if (!created)
            return fail(kExitIo, QStringLiteral("cannot create a temporary file for the manifest"));
    } else if (!QFileInfo(source).isFile()) {
        // Tested first so that a mistyped path or a folder gets its own message and not the one
        // about a manifest without mirrors.
        return fail(kExitIo, QStringLiteral("%1 is no manifest file").arg(source));
    }
    const std::vector<MirrorEntry> entries = ReadManifest(manifestPath);
    if (entries.empty())
        return fail(
            kExitIo,
            QStringLiteral("%1 lists no mirror (unreachable, empty, or without [DLurl] 0)").arg(source));

    // The progress line relies on terminal control sequences, so it is left out when the error
    // stream goes to a file or a pipe.
    const bool showProgress = ::isatty(::fileno(m_err)) == 1;
    const auto progress = [&](int index, int count, const QString& step) {
        // Carriage return and "erase to end of line" redraw the same line, so a short step leaves
        // no remains of a longer one. The index counts from 0: index 0 of 3 shows as [1/3]. The
        // URL comes from the manifest, so it goes through PrintableText and is then cut to 60
        // characters.
        std::fprintf(
            m_err, "\r\033[K[%d/%d] %s %s", index + 1, count, step.toLocal8Bit().constData(),
            PrintableText(entries[static_cast<std::size_t>(index)].url).left(60).toLocal8Bit().constData());
        // The text has no line end, so a buffered stream could hold it back until the step is
        // over.
        std::fflush(m_err);
    };
    // The callback refers to `entries` and this object, which both outlive the call. A null
    // callback turns progress off.
    const CheckResult result =
        CheckMirrors(entries, options, showProgress ? CheckProgress(progress) : nullptr);
    // Erases the last progress line so that the result starts on a clean line when both streams
    // share a terminal.
    if (showProgress)
        std::fprintf(m_err, "\r\033[K");

    if (parsed.flag(QStringLiteral("--json")))
        print(FormatJson(source, result, options));
    else
        print(FormatTable(result, options).toUtf8());
    // A failed mirror changes only the status: the full result has been printed by then in either
    // format.
    return result.allOk() ? kExitOk : kExitMirrors;
}

// All logs go into one tally, so the rows cover the files together and not one by one. A log that
// fails does not stop the others: the rows are still printed, and the status records the failure.
int Command::stats(const QStringList& args) const {
    const ParsedArgs parsed = Parse(args, {}, {QStringLiteral("--csv")});
    if (!parsed.error.isEmpty())
        return fail(kExitUsage, parsed.error);
    if (parsed.positional.isEmpty())
        return fail(kExitUsage, QStringLiteral("stats needs at least one LOG file"));
    ReportTally tally;
    int status = kExitOk;
    for (const QString& log : parsed.positional) {
        QString error;
        // The status is set on failure and never reset, so one bad log among many still ends in
        // status 3.
        if (!tally.addFile(log, &error)) {
            note(QStringLiteral("heyu-publish: %1").arg(error));
            status = kExitIo;
        }
    }
    if (parsed.flag(QStringLiteral("--csv"))) {
        print(StatsCsv(tally.rows()));
        // Kept out of the CSV, where an extra line would be read as a data row.
        note(QStringLiteral("%1 malformed line(s) skipped").arg(tally.malformed()));
    } else {
        print(StatsTable(tally.rows(), tally.malformed()));
    }
    return status;
}

// Reads the secret key, then lets SignFile write the signature and the digest beside the file. The
// report goes to the error stream, so standard output stays empty.
int Command::signFile(const QStringList& args) const {
    const ParsedArgs parsed = Parse(args, {QStringLiteral("--sign")}, {});
    if (!parsed.error.isEmpty())
        return fail(kExitUsage, parsed.error);
    if (parsed.positional.size() != 1)
        return fail(kExitUsage, QStringLiteral("sign-file takes one FILE"));
    // With --sign given more than once, the last key file is the one that signs.
    const std::optional<QString> keyFile = parsed.one(QStringLiteral("--sign"));
    if (!keyFile)
        return fail(kExitUsage, QStringLiteral("sign-file needs --sign KEYFILE"));
    const QString& file = parsed.positional[0];
    QString error;
    SecretKey secret;
    if (!ReadSecretKey(*keyFile, secret, &error))
        return fail(kExitIo, error);
    const std::optional<QByteArray> sha256 = SignFile(file, secret, &error);
    if (!sha256)
        return fail(kExitIo, error);
    // Names the public key that belongs to the secret one, so the user can see whether the
    // intended key was used.
    note(QStringLiteral("%1: signed by %2; wrote %3 (raw Ed25519, 64 bytes) and %4 (SHA-256 %5)")
             .arg(file, PublicKeyText(secret.publicKey()), SignatureFileOf(file), DigestFileOf(file),
                  QString::fromLatin1(*sha256)));
    return kExitOk;
}

// Keeps three outcomes apart: status 2 or 3 when the check could not be made, status 1 when it was
// made and failed, and status 0 when the file is vouched for. Only the last prints to standard
// output.
int Command::verifyFile(const QStringList& args) const {
    const ParsedArgs parsed = Parse(args, {QStringLiteral("--key"), QStringLiteral("--keys-file")}, {});
    if (!parsed.error.isEmpty())
        return fail(kExitUsage, parsed.error);
    if (parsed.positional.size() != 1)
        return fail(kExitUsage, QStringLiteral("verify-file takes one FILE"));
    QString error;
    bool ioError = false;
    const std::optional<std::vector<PublicKey>> keys = KeysOf(parsed, &error, &ioError);
    // An unreadable keys file is status 3, while text that is no key is status 2.
    if (!keys)
        return fail(ioError ? kExitIo : kExitUsage, error);
    // Reached when no key option was given and the built-in list is empty. Without a key nothing
    // could verify, and the result would wrongly put the blame on the file.
    if (keys->empty())
        return fail(kExitUsage, QStringLiteral("no public key: give --key or --keys-file (this program was "
                                               "built without publisher keys)"));
    const QString& file = parsed.positional[0];
    const FileCheck check = CheckFile(file, *keys);
    // front() has an element here: CheckFile adds a problem on each path that returns with
    // `readable` still false.
    if (!check.readable)
        return fail(kExitIo, check.problems.front());
    if (!check.good()) {
        // Every reason is printed, as the signature and the digest can fail independently of each
        // other.
        for (const QString& problem : check.problems)
            note(QStringLiteral("heyu-publish: %1").arg(problem));
        note(QStringLiteral("heyu-publish: %1 is NOT vouched for").arg(file));
        return kExitNotVouched;
    }
    // The signer can be read because CheckFile sets it together with `signatureGood`. A missing
    // digest file is mentioned in the output but does not count against the file.
    print(QStringLiteral("%1: good signature by %2; SHA-256 %3 %4\n")
              .arg(file, PublicKeyText(*check.signer), QString::fromLatin1(check.sha256),
                   check.digestPresent ? QStringLiteral("as %1 names").arg(DigestFileOf(file))
                                       : QStringLiteral("(no %1 to compare)").arg(DigestFileOf(file)))
              .toLocal8Bit());
    return kExitOk;
}

// Takes exactly one key in the text form that keygen prints and converts it without touching any
// file.
int Command::publicPem(const QStringList& args) const {
    const ParsedArgs parsed = Parse(args, {}, {});
    if (!parsed.error.isEmpty())
        return fail(kExitUsage, parsed.error);
    if (parsed.positional.size() != 1)
        return fail(kExitUsage, QStringLiteral("public-pem takes one PUBLIC key"));
    const std::optional<PublicKey> key = ParsePublicKey(parsed.positional[0].toStdString());
    if (!key)
        return fail(kExitUsage,
                    QStringLiteral("%1 is no public key (base64 of 32 bytes)").arg(parsed.positional[0]));
    print(PublicKeyPem(*key));
    return kExitOk;
}

} // namespace

// The text has static storage: the caller must not free it, and the pointer stays valid for the
// whole run.
const char* UsageText() {
    return kUsage;
}

// The first argument must be the command, so options placed before it are reported as unknown
// commands. Names are matched exactly, without abbreviations.
int RunCommandLine(const QStringList& args, std::FILE* out, std::FILE* err) {
    const Command command(out, err);
    if (args.isEmpty())
        return command.fail(kExitUsage, QStringLiteral("no command given"));
    const QString& name = args[0];
    if (name == u"--help" || name == u"-h" || name == u"help") {
        std::fputs(kUsage, out);
        return kExitOk;
    }
    const QStringList rest = args.mid(1);
    // Looked for before the command parses anything, so help wins over other mistakes on the line.
    // It also wins where the word was meant as a value: "manifest --sign -h" prints the usage
    // text.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, out);
        return kExitOk;
    }
    if (name == u"keygen")
        return command.keygen(rest);
    if (name == u"manifest")
        return command.manifest(rest);
    if (name == u"check")
        return command.check(rest);
    if (name == u"stats")
        return command.stats(rest);
    if (name == u"sign-file")
        return command.signFile(rest);
    if (name == u"verify-file")
        return command.verifyFile(rest);
    if (name == u"public-pem")
        return command.publicPem(rest);
    return command.fail(kExitUsage, QStringLiteral("unknown command %1").arg(name));
}

} // namespace heyu::publish
