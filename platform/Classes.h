// The base object and the event types that bind handlers to components.
#pragma once

#include <functional>

class TObject
{
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
// Done is true on entry; a handler that leaves it true is called again only
// after the next message has been handled.
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// Binds a method of an object as an event handler.
template <class T, class... Args>
std::function<void(Args...)> Handler(T* Object, void (T::*Method)(Args...))
{
    return [Object, Method](Args... args) { (Object->*Method)(args...); };
}
