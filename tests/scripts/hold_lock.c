/* Holds write locks on files the way apt and dpkg take theirs (fcntl record locks; flock(1)
 * takes another kind, which they do not see), says "held" on standard output, and lets go after
 * SECONDS or when killed. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: hold_lock SECONDS FILE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    int fd = open(argv[i], O_RDWR | O_CREAT, 0640);
    struct flock lock;
    memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) {
      perror(argv[i]);
      return 1;
    }
  }
  printf("held\n");
  fflush(stdout);
  sleep((unsigned)atoi(argv[1]));
  return 0;
}
