#include "shell/product_launcher.h"

#include "platform/process.h"

#include <utility>

namespace heyu {

namespace {
ProductStarter& Slot() {
    static ProductStarter starter;
    return starter;
}
} // namespace

ProductStarter SetProductStarter(ProductStarter starter) {
    return std::exchange(Slot(), std::move(starter));
}

bool StartProduct(const QString& program) {
    if (const ProductStarter& starter = Slot())
        return starter(program);
    return SpawnDetached(program);
}

} // namespace heyu
