#pragma once

#include <utility>

// A question to the user that a test can answer instead of a person: while a handler is set, it
// answers in place of the real dialog. One static seam per kind of dialog.
template <class Handler> class DialogSeam
{
public:
    // Sets the handler (an empty one restores the real dialog); returns the one it replaces.
    Handler replace(Handler handler) { return std::exchange(m_handler, std::move(handler)); }

    // The handler's answer when one is set, else the real dialog's.
    template <class Real, class... Args> auto ask(Real &&real, Args &&...args) const
    {
        return m_handler ? m_handler(std::forward<Args>(args)...)
                         : real(std::forward<Args>(args)...);
    }

private:
    Handler m_handler;
};
