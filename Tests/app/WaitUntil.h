#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

// Calls the predicate until it returns true, pausing pollInterval after each false. When the
// timeout passes first, throws std::runtime_error "after <timeout>: <what>". `what` is text or a
// function that returns it, called only then, so that it can show a log as it stands at the end.
// The predicate may throw to give up early.
template <typename Predicate, typename What>
void waitUntil(Predicate&& predicate, std::chrono::milliseconds timeout, What&& what,
               std::chrono::milliseconds pollInterval = std::chrono::milliseconds(50))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            const auto count = timeout.count();
            const auto waited = count % 1000 == 0 ? std::to_string(count / 1000) + " s"
                                                  : std::to_string(count) + " ms";
            if constexpr (std::is_invocable_v<What>)
                throw std::runtime_error("after " + waited + ": " + std::string(what()));
            else
                throw std::runtime_error("after " + waited + ": " + std::string(what));
        }
        std::this_thread::sleep_for(pollInterval);
    }
}
