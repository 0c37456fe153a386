// A service the user meets (a question box, a folder browser, the product's start, ...) that a
// test replaces, so that no test ever blocks on a modal box or starts a program.
#pragma once

#include <functional>
#include <utility>

namespace heyu {

template <class Signature> class ServiceSlot;

template <class R, class... Args> class ServiceSlot<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    explicit ServiceSlot(Function real) : m_real(std::move(real)) {}
    ServiceSlot(const ServiceSlot&) = delete;
    ServiceSlot& operator=(const ServiceSlot&) = delete;

    // Replaces the service; an empty function brings the real one back. Returns the previous
    // replacement (empty when the real one was in place).
    Function replace(Function replacement) { return std::exchange(m_replacement, std::move(replacement)); }

    R operator()(Args... args) const {
        return m_replacement ? m_replacement(std::forward<Args>(args)...)
                             : m_real(std::forward<Args>(args)...);
    }

private:
    Function m_real;
    Function m_replacement;
};

} // namespace heyu
