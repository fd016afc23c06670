// Calls into rooms above through hooks that may be empty, and the one table each group of hooks
// is read from. GUI thread only.
#pragma once

#include <type_traits>
#include <utility>

// Calls a hook when it is set; else returns the neutral value of its result.
template <class F, class... A>
auto CallHook(const F& hook, A&&... args) {
  using R = decltype(hook(std::forward<A>(args)...));
  if constexpr (std::is_void_v<R>) {
    if (hook) hook(std::forward<A>(args)...);
  } else {
    return hook ? hook(std::forward<A>(args)...) : R{};
  }
}

// The table a group of hooks is read from: the main form's, once it registered its table, else
// one of the group's own, so a room's tests fill the group without a main form.
template <class Group>
class HookGroupTable {
 public:
  static Group& Get() {
    static Group own;
    return registered_ ? *registered_ : own;
  }
  static void Register(Group& table) { registered_ = &table; }

 private:
  static inline Group* registered_ = nullptr;
};
