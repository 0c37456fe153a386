// Where a window's messages are decoded. A window lists which handler takes which message; the
// parameters are read back from the message's two words here, once for every window.
#pragma once

#include "platform/messages.h"

#include <QEvent>

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace heyu {

namespace message_routes_detail {

// A parameter travels as one 64-bit word. An enumeration is read back through the signed word, so
// a negative value (a run's -1) arrives whole; counts and ids are the word itself.
template <class T> T Decode(WPARAM word) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<T>(static_cast<LPARAM>(word));
    else
        return static_cast<T>(word);
}

template <class Handler> struct HandlerTraits;

// A member function of the window.
template <class O, class R, class... A> struct HandlerTraits<R (O::*)(A...)> {
    using Owner = O;
    using Result = R;
    using Args = std::tuple<std::remove_cvref_t<A>...>;
};

// A plain function that takes the window first, for a handler whose own parameters do not all
// come from the message.
template <class O, class R, class... A> struct HandlerTraits<R (*)(O&, A...)> {
    using Owner = O;
    using Result = R;
    using Args = std::tuple<std::remove_cvref_t<A>...>;
};

} // namespace message_routes_detail

// One row of a window's message table.
template <class Owner> struct MessageRoute {
    int message;
    LRESULT (*take)(Owner& owner, WPARAM wParam, LPARAM lParam);
};

// The row that hands `Message` to `Handler`: its parameters, at most two, are decoded from wParam
// and then lParam; what it returns is the result a sender gets (a handler without a result gives
// 0).
template <int Message, auto Handler> constexpr auto Route() {
    using Traits = message_routes_detail::HandlerTraits<decltype(Handler)>;
    using Owner = typename Traits::Owner;
    using Args = typename Traits::Args;
    static_assert(std::tuple_size_v<Args> <= 2, "a window message carries two parameters");
    return MessageRoute<Owner>{
        Message, [](Owner& owner, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const WPARAM words[] = {wParam, static_cast<WPARAM>(lParam)};
            return [&]<std::size_t... I>(std::index_sequence<I...>)->LRESULT {
                if constexpr (std::is_void_v<typename Traits::Result>) {
                    std::invoke(Handler, owner,
                                message_routes_detail::Decode<std::tuple_element_t<I, Args>>(words[I])...);
                    return 0;
                } else {
                    return static_cast<LRESULT>(std::invoke(
                        Handler, owner,
                        message_routes_detail::Decode<std::tuple_element_t<I, Args>>(words[I])...));
                }
            }
            (std::make_index_sequence<std::tuple_size_v<Args>>{});
        }};
}

// Hands a window message to the row for its number and stores the handler's result for the
// sender. False for every other event, and for a message no row takes: the window passes those on
// to its base class.
template <class Owner, std::size_t N>
bool DispatchWindowMessage(Owner& owner, QEvent* e, const MessageRoute<Owner> (&routes)[N]) {
    auto* msg = dynamic_cast<WindowMessageEvent*>(e);
    if (!msg)
        return false;
    const int message = msg->message();
    for (const MessageRoute<Owner>& route : routes) {
        if (route.message == message) {
            msg->setResult(route.take(owner, msg->wParam(), msg->lParam()));
            return true;
        }
    }
    return false;
}

} // namespace heyu
