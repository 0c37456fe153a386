// Starting the installed product's launcher. Tests replace the starter to see what would start.
#pragma once

#include "platform/service_slot.h"

#include <QString>

namespace heyu {

// Starts `program` detached; returns whether it started.
using ProductStarter = ServiceSlot<bool(const QString& program)>::Function;

// Replaces the starter (empty: heyu::SpawnDetached). Returns the previous one.
ProductStarter SetProductStarter(ProductStarter starter);

bool StartProduct(const QString& program);

} // namespace heyu
