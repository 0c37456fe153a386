// The digest of a downloaded package, taken block by block so memory stays flat whatever its size.
#pragma once

#include "engine/package_statement.h"
#include "install/package_signature.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace heyu {

class PackageSha256;

// Size of the blocks the package is read in.
inline constexpr std::size_t kPackageReadBlock = 1 << 20;

// How far reading the package got.
enum class PackageRead {
    Whole,     // read to its end
    NotOpened, // missing, not a regular file (a directory, a FIFO), or not ours to read
    CutShort,  // opened, but a read failed part-way (an I/O error): what was read is not the package
};

struct PackageDigest {
    PackageRead read = PackageRead::NotOpened;
    std::string hex; // the 32 lowercase hex digits of the MD5; set only when read is Whole
};

// The MD5 of the file at `path` and how far it could be read. Every block read is also fed to
// `sha256` when one is given, so a signed package is read once for both digests.
PackageDigest PackageMd5Hex(const QString& path, PackageSha256* sha256 = nullptr);

// Whether the computed digest `actual` (lowercase hex) and the expected text name the same 32
// hexadecimal digits, letters in either case. Anything more or less than the 32 digits differs.
bool SameMd5(std::string_view actual, const QString& expected);

// The report type that checking the package at `packagePath` gives (REPORT_MD5_MATCH, _MISMATCH or
// REPORT_NO_MD5), without reporting it; nothing when the package cannot be opened.
std::optional<int> JudgePackage(const QString& packagePath, const QString& expectedMd5,
                                const PackageStatement& statement = {});

// The report type of a run in which no mirror delivered a package.
int NoPackageVerdict(const QString& expectedMd5);

// Sends the install report of the run with its verdict.
void ReportVerdict(int type);

// Why a package under `verdict` is not run, in a few words for the run log: no statement,
// expired, a bad signature, its size or SHA-256 differs, ...; the verdict's name in brackets.
QString SignatureFailure(SignatureVerdict verdict);

// With publisher keys built in, whether the package at `url` may be fetched at all: a statement
// that is missing, malformed, expired or made by no key of ours cannot hold for any package, so
// the run is refused before the transfer. The run log says why and the install report goes out as
// for a package that failed its check (type 2). True without keys, or when only the package's own
// size and SHA-256 are left to check.
bool StatementMayHold(const QString& url, const PackageStatement& statement);

// Checks the package against the expected MD5 text (and, with publisher keys built in, against the
// signed `statement`), sends the install report; true when the package may be run.
bool VerifyAndReport(QString packagePath, QString expectedMd5, const PackageStatement& statement = {});

} // namespace heyu
