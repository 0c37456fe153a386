// Starting the installed product's launcher. Tests replace the starter to see what would start.
#pragma once

#include <QString>

#include <functional>

namespace heyu {

// Starts `program` detached; returns whether it started.
using ProductStarter = std::function<bool(const QString& program)>;

// Replaces the starter (empty: heyu::SpawnDetached). Returns the previous one.
ProductStarter SetProductStarter(ProductStarter starter);

bool StartProduct(const QString& program);

} // namespace heyu
