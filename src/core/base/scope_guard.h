#pragma once

#include <type_traits>
#include <utility>

// Runs a callable when the scope ends, by any way out (return or exception),
// unless dismissed first. For state that must be put back however a function
// leaves: ScopeGuard restore([&] { g_current = previous; });
//
// The callable runs from a destructor, possibly during unwinding: it must not
// throw.
template<typename OnExit>
class ScopeGuard
{
public:
    explicit ScopeGuard(OnExit onExit) noexcept(std::is_nothrow_move_constructible_v<OnExit>) :
        m_onExit(std::move(onExit))
    {
    }
    ~ScopeGuard()
    {
        if (m_active)
            m_onExit();
    }

    // Neither copied nor moved: the scope it guards is the one it was made in.
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    // The state is fine as it is: nothing runs on exit.
    void dismiss() noexcept { m_active = false; }

private:
    OnExit m_onExit;
    bool m_active = true;
};
