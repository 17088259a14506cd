// Replies of the direct X connection, freed as libxcb asks.
#pragma once

#include <cstdlib>
#include <memory>

namespace pom::x {

template <class T>
using Reply = std::unique_ptr<T, decltype(&free)>;

template <class T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &free);
}

}  // namespace pom::x
