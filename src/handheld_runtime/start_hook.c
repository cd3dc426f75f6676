/* Static constructors for the handheld's static build.
 *
 * dietlibc's start code calls main directly and runs no constructors (it has
 * no C++ support of its own), and no other library here does so for a static
 * old-ABI program. main is wrapped at link time (--wrap=main): this runs the
 * .ctors list that ctors.ld marks, last entry first as GNU's crtbegin.o does,
 * then the program's main. */
typedef void (*init_function)(void);

extern init_function __ctors_start[];
extern init_function __ctors_end[];

int __real_main(int argc, char** argv, char** envp);
int __wrap_main(int argc, char** argv, char** envp);

int __wrap_main(int argc, char** argv, char** envp) {
  for (init_function* f = __ctors_end; f != __ctors_start;) (*--f)();
  return __real_main(argc, argv, envp);
}
