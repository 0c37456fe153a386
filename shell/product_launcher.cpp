#include "shell/product_launcher.h"

#include "platform/process.h"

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
    return Starter()(program);
}

} // namespace heyu
