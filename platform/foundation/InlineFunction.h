// A move-only callable taking no arguments that keeps what it calls in place when that
// fits in kCapacity bytes, so a block made and queued again and again (a key press, a
// layout pass) allocates nothing; a larger one is kept on the heap. std::function
// would put every capture that is not trivially copyable (a strong reference) on the
// heap.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

class InlineFunction {
 public:
  static constexpr std::size_t kCapacity = 64;

  InlineFunction() = default;
  InlineFunction(std::nullptr_t) {}  // NOLINT: as std::function converts from nullptr
  // An empty std::function or a null function pointer gives an empty InlineFunction.
  template <class F, class D = std::decay_t<F>,
            class = std::enable_if_t<!std::is_same_v<D, InlineFunction> &&
                                     std::is_invocable_r_v<void, D&>>>
  InlineFunction(F&& f) {  // NOLINT: converts from any callable, as std::function does
    if constexpr (std::is_pointer_v<D> || std::is_same_v<D, std::function<void()>>) {
      if (!f) return;
    }
    if constexpr (kInPlace<D>) {
      ::new (static_cast<void*>(buffer_)) D(std::forward<F>(f));
      ops_ = &kInPlaceOps<D>;
    } else {
      *reinterpret_cast<D**>(buffer_) = new D(std::forward<F>(f));
      ops_ = &kHeapOps<D>;
    }
  }
  InlineFunction(InlineFunction&& other) noexcept { take(other); }
  InlineFunction& operator=(InlineFunction&& other) noexcept {
    if (this != &other) {
      reset();
      take(other);
    }
    return *this;
  }
  InlineFunction(const InlineFunction&) = delete;
  InlineFunction& operator=(const InlineFunction&) = delete;
  ~InlineFunction() { reset(); }

  explicit operator bool() const { return ops_ != nullptr; }
  // Calling an empty one does nothing.
  void operator()() {
    if (ops_) ops_->call(buffer_);
  }
  void reset() {
    if (!ops_) return;
    const Ops* ops = ops_;
    ops_ = nullptr;
    ops->destroy(buffer_);
  }

 private:
  struct Ops {
    void (*call)(unsigned char*);
    void (*move)(unsigned char* from, unsigned char* to);  // leaves `from` destroyed
    void (*destroy)(unsigned char*);
  };
  template <class D>
  static constexpr bool kInPlace =
      sizeof(D) <= kCapacity &&
      alignof(D) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<D>;
  template <class D>
  static D* inPlace(unsigned char* p) {
    return std::launder(reinterpret_cast<D*>(p));
  }
  template <class D>
  static constexpr Ops kInPlaceOps = {[](unsigned char* p) { (*inPlace<D>(p))(); },
                                      [](unsigned char* from, unsigned char* to) {
                                        ::new (static_cast<void*>(to))
                                            D(std::move(*inPlace<D>(from)));
                                        inPlace<D>(from)->~D();
                                      },
                                      [](unsigned char* p) { inPlace<D>(p)->~D(); }};
  template <class D>
  static constexpr Ops kHeapOps = {[](unsigned char* p) { (**reinterpret_cast<D**>(p))(); },
                                   [](unsigned char* from, unsigned char* to) {
                                     *reinterpret_cast<D**>(to) = *reinterpret_cast<D**>(from);
                                   },
                                   [](unsigned char* p) { delete *reinterpret_cast<D**>(p); }};

  void take(InlineFunction& other) noexcept {
    if (!other.ops_) return;
    other.ops_->move(other.buffer_, buffer_);
    ops_ = other.ops_;
    other.ops_ = nullptr;
  }

  alignas(std::max_align_t) unsigned char buffer_[kCapacity];
  const Ops* ops_ = nullptr;
};
