// cold-start-watch record SCREEN_PPM STDERR_LOG X0,Y0,X1,Y1 MARKER -- PROGRAM [ARGS...]
// cold-start-watch until SCREEN_PPM STDERR_LOG X0,Y0,X1,Y1 -- PROGRAM [ARGS...]
// Starts PROGRAM on $DISPLAY (its standard error to STDERR_LOG, its own process group) and reads
// the whole screen every few milliseconds from the moment it starts, leaving out the box
// X0,Y0-X1,Y1 (the web view's overlay scrollbar, which fades in and out after the page has
// drawn):
//   record: waits until PROGRAM has written MARKER to its standard error and the screen has then
//           held still for three seconds, and saves the screen to SCREEN_PPM (a page can rest
//           for seconds between two draws, so stillness alone does not say it is done);
//   until:  waits until the screen shows exactly SCREEN_PPM, and prints the milliseconds from
//           the start to the first screen read that showed it ("drawn_ms N").
// Each change of the screen is printed as "change_ms N". The program and its children are
// stopped at the end. Exits 1 when the program ends early, 3 after 60 s without the screen
// asked for (the last screen then goes to SCREEN_PPM.last.ppm).
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kPollMs = 5, kStableMs = 3000, kTimeoutMs = 60000 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void sleep_ms(int ms) {
  struct timespec ts = {0, ms * 1000000L};
  nanosleep(&ts, NULL);
}

static int ignored[4];  // x0, y0, x1, y1

// The screen as packed RGB bytes, the ignored box black.
static void capture(Display* display, Window root, int width, int height, unsigned char* rgb) {
  XImage* image = XGetImage(display, root, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  if (image == NULL) {
    fprintf(stderr, "cold-start-watch: cannot read the screen\n");
    exit(2);
  }
  const int fast = image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
                   image->blue_mask == 0xff && image->byte_order == LSBFirst;
  for (int y = 0; y < height; y++) {
    const unsigned char* row = (const unsigned char*)image->data + (size_t)y * image->bytes_per_line;
    unsigned char* out = rgb + (size_t)y * width * 3;
    for (int x = 0; x < width; x++, out += 3) {
      if (x >= ignored[0] && x < ignored[2] && y >= ignored[1] && y < ignored[3]) {
        out[0] = out[1] = out[2] = 0;
      } else if (fast) {
        out[0] = row[x * 4 + 2];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4];
      } else {
        const unsigned long pixel = XGetPixel(image, x, y);
        out[0] = (unsigned char)((pixel & image->red_mask) >> 16);
        out[1] = (unsigned char)((pixel & image->green_mask) >> 8);
        out[2] = (unsigned char)(pixel & image->blue_mask);
      }
    }
  }
  XDestroyImage(image);
}

// Whether the file holds `text` (the program's standard error is small).
static int file_contains(const char* path, const char* text) {
  FILE* in = fopen(path, "rb");
  if (in == NULL) return 0;
  static char buffer[1 << 20];
  const size_t length = fread(buffer, 1, sizeof buffer - 1, in);
  fclose(in);
  buffer[length] = '\0';
  return strstr(buffer, text) != NULL;
}

static void write_ppm(const char* path, int width, int height, const unsigned char* rgb) {
  FILE* out = fopen(path, "wb");
  if (out == NULL || fprintf(out, "P6\n%d %d\n255\n", width, height) < 0 ||
      fwrite(rgb, 3, (size_t)width * height, out) != (size_t)width * height || fclose(out) != 0) {
    fprintf(stderr, "cold-start-watch: cannot write %s\n", path);
    exit(2);
  }
}

static unsigned char* read_ppm(const char* path, int width, int height) {
  FILE* in = fopen(path, "rb");
  int w = 0, h = 0, max = 0;
  if (in == NULL || fscanf(in, "P6 %d %d %d", &w, &h, &max) != 3 || fgetc(in) == EOF) {
    fprintf(stderr, "cold-start-watch: cannot read %s\n", path);
    exit(2);
  }
  if (w != width || h != height || max != 255) {
    fprintf(stderr, "cold-start-watch: %s is %dx%d, the screen %dx%d\n", path, w, h, width, height);
    exit(2);
  }
  unsigned char* rgb = malloc((size_t)width * height * 3);
  if (rgb == NULL || fread(rgb, 3, (size_t)width * height, in) != (size_t)width * height) {
    fprintf(stderr, "cold-start-watch: %s is cut short\n", path);
    exit(2);
  }
  fclose(in);
  return rgb;
}

static pid_t start(char** argv, const char* log_path) {
  const pid_t pid = fork();
  if (pid < 0) {
    perror("cold-start-watch: fork");
    exit(2);
  }
  if (pid == 0) {
    setpgid(0, 0);
    const int log = open(log_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDWR);
    if (log < 0 || null < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(log, 2);
    execvp(argv[0], argv);
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

// The program and the web processes it started, which share its process group.
static void stop(pid_t pid) {
  kill(-pid, SIGTERM);
  for (int i = 0; i < 500; i++) {
    if (waitpid(pid, NULL, WNOHANG) == pid) break;
    sleep_ms(10);
  }
  kill(-pid, SIGKILL);
  waitpid(pid, NULL, WNOHANG);
}

int main(int argc, char** argv) {
  const int record = argc > 1 && strcmp(argv[1], "record") == 0;
  const int command = record ? 7 : 6;  // the index of PROGRAM
  if (argc <= command || strcmp(argv[command - 1], "--") != 0 || (!record && strcmp(argv[1], "until") != 0) ||
      sscanf(argv[4], "%d,%d,%d,%d", &ignored[0], &ignored[1], &ignored[2], &ignored[3]) != 4) {
    fprintf(stderr,
            "usage: cold-start-watch record SCREEN_PPM STDERR_LOG X0,Y0,X1,Y1 MARKER -- PROGRAM [ARGS...]\n"
            "       cold-start-watch until SCREEN_PPM STDERR_LOG X0,Y0,X1,Y1 -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* marker = record ? argv[5] : NULL;
  double marked_at = -1;  // when MARKER was first seen
  const char* screen_path = argv[2];
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "cold-start-watch: cannot open the display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  const size_t size = (size_t)width * height * 3;
  unsigned char* wanted = record ? NULL : read_ppm(screen_path, width, height);
  unsigned char* screen = malloc(size);
  unsigned char* previous = malloc(size);
  if (screen == NULL || previous == NULL) return 2;

  capture(display, root, width, height, previous);
  const double started = now_ms();
  const pid_t pid = start(argv + command, argv[3]);
  double last_change = 0;
  int changed = 0;
  for (;;) {
    const double read_at = now_ms() - started;
    capture(display, root, width, height, screen);
    if (memcmp(screen, previous, size) != 0) {
      printf("change_ms %.1f\n", read_at);
      memcpy(previous, screen, size);
      last_change = read_at;
      changed = 1;
    }
    if (!record && memcmp(screen, wanted, size) == 0) {
      printf("drawn_ms %.1f\n", read_at);
      break;
    }
    if (record && marked_at < 0 && file_contains(argv[3], marker)) marked_at = read_at;
    if (record && changed && marked_at >= 0 &&
        read_at - (last_change > marked_at ? last_change : marked_at) >= kStableMs) {
      write_ppm(screen_path, width, height, screen);
      printf("settled_ms %.1f\n", last_change);
      break;
    }
    if (waitpid(pid, NULL, WNOHANG) == pid) {
      fprintf(stderr, "cold-start-watch: %s ended early (its standard error: %s)\n", argv[command], argv[3]);
      return 1;
    }
    if (read_at > kTimeoutMs) {
      char last[4096];
      snprintf(last, sizeof last, "%s.last.ppm", screen_path);
      write_ppm(last, width, height, screen);
      fprintf(stderr, "cold-start-watch: no such screen after %d s; the last one is %s\n", kTimeoutMs / 1000, last);
      stop(pid);
      return 3;
    }
    sleep_ms(kPollMs);
  }
  fflush(stdout);
  stop(pid);
  XCloseDisplay(display);
  return 0;
}
