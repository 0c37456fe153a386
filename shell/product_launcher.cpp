#include "shell/product_launcher.h"

#include "platform/process.h"
#include "platform/run_log.h"

namespace heyu {

namespace {
ServiceSlot<bool(const QString&)>& Starter() {
    static ServiceSlot<bool(const QString&)> slot(&SpawnDetached);
    return slot;
}
} // namespace

ProductStarter SetProductStarter(ProductStarter starter) {
    return Starter().replace(std::move(starter));
}

bool StartProduct(const QString& program) {
    const bool started = Starter()(program);
    // The installation succeeded either way; a launcher that does not start is what a support
    // request about "nothing happened" needs to see.
    RunLog(started ? QStringLiteral("the product was started: %1").arg(program)
                   : QStringLiteral("the product could not be started: %1").arg(program));
    return started;
}

} // namespace heyu
