// Text from a manifest or a server, made safe to print on an operator's terminal.
#pragma once

#include <QString>

namespace heyu::publish {

// `text` with every control character (C0, DEL, C1) written as \xNN and every backslash doubled,
// so that no escape sequence of a manifest's author reaches the terminal and what is shown reads
// back unambiguously.
QString PrintableText(const QString& text);

} // namespace heyu::publish
