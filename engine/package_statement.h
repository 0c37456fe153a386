// The publisher's signed statement of a package, as the manifest's [Sign] section carries it: the
// form's version, the product and the release serial (version 2), the package's SHA-256 and size,
// an expiry time and an Ed25519 signature over them. The texts are kept as written;
// install/package_signature.h parses and checks them.
#pragma once

#include <QString>

namespace heyu {

struct PackageStatement {
    QString sha256;    // "Sha256": 64 lowercase hex digits
    QString size;      // "Size": bytes, decimal
    QString expires;   // "Expires": Unix seconds, decimal
    QString signature; // "Signature": base64 of the 64-byte signature
    QString version;   // "Version": "2"; empty for the first form, which names no product or serial
    QString product;   // "Product": the product the package installs
    QString serial;    // "Serial": the release serial, decimal; a later release has a higher one

    // True when the manifest has no [Sign] section (or one without any of its keys).
    bool isEmpty() const {
        return sha256.isEmpty() && size.isEmpty() && expires.isEmpty() && signature.isEmpty() &&
               version.isEmpty() && product.isEmpty() && serial.isEmpty();
    }
};

} // namespace heyu
