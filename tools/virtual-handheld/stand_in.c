/* The virtual handheld's stand-in for the game (quorvan.gam) and for the
 * menu (/usr/gp2x/gp2xmenu): says what it was started as, from where, and
 * with which descriptors, one line each on standard output, so that the
 * host can check the hand-over. */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char cwd[256], link[64], target[256];
  DIR *fds;
  struct dirent *e;
  int i;

  if (getcwd(cwd, sizeof cwd) == NULL) cwd[0] = '\0';
  printf("stand-in: argc %d cwd %s\n", argc, cwd);
  for (i = 0; i < argc; ++i) printf("stand-in: argv %d %s\n", i, argv[i]);
  fds = opendir("/proc/self/fd");
  if (fds == NULL) {
    printf("stand-in: no /proc/self/fd\n");
    return 1;
  }
  while ((e = readdir(fds)) != NULL) {
    ssize_t n;
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
    n = readlink(link, target, sizeof target - 1);
    target[n < 0 ? 0 : n] = '\0';
    /* The listing's own descriptor. */
    if (strncmp(target, "/proc/", 6) == 0) continue;
    printf("stand-in: fd %s %s\n", e->d_name, target);
  }
  closedir(fds);
  printf("stand-in: end\n");
  return 0;
}
