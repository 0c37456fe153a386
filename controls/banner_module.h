// The entry point of the banner module (libheyu_banner.so), resolved by name at run time.
#pragma once

class QString;
class QWidget;

// Creates the banner view as a child of `parent` (which owns it), silent, navigated to `*url`.
extern "C" QWidget* heyu_create_banner(QWidget* parent, const QString* url);
using HeyuCreateBannerFn = QWidget* (*)(QWidget* parent, const QString* url);
inline constexpr const char* kCreateBannerSymbol = "heyu_create_banner";
