// Zeroing of memory that held keys, digests state or intermediate numbers,
// done so that the compiler cannot drop it as a dead store, and an allocator
// that zeroes every block before giving it back.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

inline void SecureWipe(std::span<std::byte> bytes) noexcept {
  if (bytes.empty()) return;
  std::memset(bytes.data(), 0, bytes.size());
  // The empty assembly statement claims to read the memory, so the stores
  // above stay even when the object dies right after.
  __asm__ __volatile__("" : : "r"(bytes.data()) : "memory");
}

template <typename T>
  requires std::is_trivially_copyable_v<T>
void SecureWipeObject(T& object) noexcept {
  SecureWipe(std::as_writable_bytes(std::span<T, 1>(&object, 1)));
}

// Allocator for containers of secret or intermediate values: the storage is
// zeroed when the container frees it, also when it moves to a larger block.
template <typename T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
  void deallocate(T* block, std::size_t count) noexcept {
    SecureWipe(std::as_writable_bytes(std::span<T>(block, count)));
    std::allocator<T>{}.deallocate(block, count);
  }

  template <typename U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using WipedVector = std::vector<T, WipingAllocator<T>>;
