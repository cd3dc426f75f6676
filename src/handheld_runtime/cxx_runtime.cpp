// The few C++ runtime entry points that the handheld's static build needs.
//
// That build uses the C++ library's headers only (no exceptions, no RTTI, no
// threads): Debian ships no C++ runtime built for the old ARM ABI and
// dietlibc, so operator new and delete, the pure-virtual trap, destructor registration and the
// library's throw helpers (which can only stop the program here) are written out below. Static
// locals need no guards: the program has one thread and is built with -fno-threadsafe-statics.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

// Destructors of static objects, run in reverse order at exit.
struct ExitHandler {
  void (*function)(void*);
  void* argument;
};
constexpr int MAX_EXIT_HANDLERS = 64;
ExitHandler exit_handlers[MAX_EXIT_HANDLERS];
int exit_handler_count = 0;

void run_exit_handlers() {
  while (exit_handler_count > 0) {
    const ExitHandler& h = exit_handlers[--exit_handler_count];
    h.function(h.argument);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) fail("out of memory");
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" {

void* __dso_handle = nullptr;

int __cxa_atexit(void (*function)(void*), void* argument, void*) {
  if (exit_handler_count == 0) std::atexit(run_exit_handlers);
  if (exit_handler_count == MAX_EXIT_HANDLERS) return -1;
  exit_handlers[exit_handler_count++] = {function, argument};
  return 0;
}

void __cxa_pure_virtual() { fail("pure virtual function called"); }

}  // extern "C"

namespace std {
void __throw_bad_alloc() { fail("bad_alloc"); }
void __throw_bad_array_new_length() { fail("bad_array_new_length"); }
void __throw_length_error(const char* what) { fail(what); }
void __throw_out_of_range(const char* what) { fail(what); }
void __throw_out_of_range_fmt(const char* what, ...) { fail(what); }
void __throw_logic_error(const char* what) { fail(what); }
void __throw_invalid_argument(const char* what) { fail(what); }
}  // namespace std
