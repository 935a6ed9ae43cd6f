/* SPDX-License-Identifier: Apache-2.0 */
/* What a codec's decoder does with the library: load it, negotiate the service table, describe
 * the CPUs, start workers bound to their clusters (more on the more capable ones, at most one
 * per CPU), and feed them JPEG images from a queue guarded by the table's mutex and condition
 * variable. Each worker decodes with TurboJPEG into memory from the table, and each image is
 * checked against a single-threaded decode of it.
 *
 *   jpeg_decode [--root DIR] LIBRARY [FILE...]
 *
 * --root DIR replays a captured device: every kernel path is read below DIR. With no FILE, a
 * set of synthetic images of several sizes and subsamplings is encoded first. */
/* clock_gettime and the other POSIX calls, in strict C99. */
#define _POSIX_C_SOURCE 200809L /* NOLINT(bugprone-reserved-identifier) */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <turbojpeg.h>

#include "jpeg_oal.h"
#include "oal_loader.h"

#define MAX_WORKERS 16

typedef struct Image {
  const char* name;
  unsigned char* jpeg;
  unsigned long size;
  int width, height;
  uint64_t checksum; /* of the single-threaded decode */
  int usable;        /* the single-threaded decode succeeded */
  int checked;       /* a worker decoded it to the same pixels */
} Image;

typedef struct Queue {
  jpeg_oal_funcs* oal;
  pthread_mutex_t mutex;
  pthread_cond_t ready; /* an image was queued, or there will be no more */
  Image* images;
  int count, next, closed;
} Queue;

typedef struct Worker {
  Queue* queue;
  int cluster;
  uint32_t mask;
  int bound;
  int images;
  double seconds; /* spent decoding */
  pthread_t thread;
} Worker;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* FNV-1a over the decoded pixels. */
static uint64_t checksum(const unsigned char* pixels, size_t bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t k = 0; k < bytes; ++k) hash = (hash ^ pixels[k]) * 1099511628211ull;
  return hash;
}

/* Decodes one image into a buffer from malloc (slot 15) and frees it (slot 16); 0 and the
 * checksum on success, -1 with TurboJPEG's words in error otherwise. */
static int decode(jpeg_oal_funcs* oal, tjhandle tj, const Image* image, uint64_t* sum, char* error,
                  size_t error_size) {
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(tj, image->jpeg, image->size, &width, &height, &subsampling,
                          &colorspace) != 0) {
    snprintf(error, error_size, "not a JPEG (%s)", tjGetErrorStr2(tj));
    return -1;
  }
  const size_t bytes = (size_t)width * (size_t)height * 3;
  unsigned char* pixels = (unsigned char*)oal->oal_malloc(bytes);
  if (pixels == NULL) {
    snprintf(error, error_size, "no memory for %dx%d pixels", width, height);
    return -1;
  }
  const int rc = tjDecompress2(tj, image->jpeg, image->size, pixels, width, 0, height, TJPF_RGB,
                               TJFLAG_STOPONWARNING);
  if (rc != 0) {
    snprintf(error, error_size, "truncated or corrupt (%s)", tjGetErrorStr2(tj));
  } else {
    *sum = checksum(pixels, bytes);
  }
  oal->oal_free(pixels);
  return rc == 0 ? 0 : -1;
}

static void* work(void* arg) {
  Worker* self = (Worker*)arg;
  Queue* queue = self->queue;
  jpeg_oal_funcs* oal = queue->oal;
  if (self->mask != 0) {
    self->bound = oal->oal_binding_core(0, self->mask) == 0;
    if (!self->bound) {
      oal->oal_printlog("cluster %d: cannot bind to mask 0x%x (%s), running unbound\n",
                        self->cluster, self->mask, strerror(errno));
    }
  }
  tjhandle tj = tjInitDecompress();
  oal->oal_pthread_mutex_lock(&queue->mutex);
  for (;;) {
    while (queue->next == queue->count && !queue->closed) {
      oal->oal_pthread_cond_wait(&queue->ready, &queue->mutex);
    }
    if (queue->next == queue->count) break;
    Image* image = &queue->images[queue->next++];
    oal->oal_pthread_mutex_unlock(&queue->mutex);

    const double start = now();
    uint64_t sum = 0;
    char error[256];
    const int ok = tj != NULL && decode(oal, tj, image, &sum, error, sizeof error) == 0;
    const double took = now() - start;

    oal->oal_pthread_mutex_lock(&queue->mutex);
    image->checked = ok && sum == image->checksum;
    ++self->images;
    self->seconds += took;
  }
  oal->oal_pthread_mutex_unlock(&queue->mutex);
  if (tj != NULL) tjDestroy(tj);
  return NULL;
}

/* A synthetic picture: gradients and a checkerboard, so that every block has detail. */
static Image synthetic(int width, int height, int subsampling, tjhandle tj) {
  static const char* names[] = {"4:4:4", "4:2:2", "4:2:0", "gray"};
  static const int samplings[] = {TJSAMP_444, TJSAMP_422, TJSAMP_420, TJSAMP_GRAY};
  Image image;
  memset(&image, 0, sizeof image);
  unsigned char* rgb = (unsigned char*)malloc((size_t)width * (size_t)height * 3);
  if (rgb == NULL) return image;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = rgb + ((size_t)y * (size_t)width + (size_t)x) * 3;
      p[0] = (unsigned char)(x * 255 / width);
      p[1] = (unsigned char)(y * 255 / height);
      p[2] = (unsigned char)((((x / 8) + (y / 8)) % 2) * 200);
    }
  }
  if (tjCompress2(tj, rgb, width, 0, height, TJPF_RGB, &image.jpeg, &image.size,
                  samplings[subsampling], 85, 0) == 0) {
    char* name = (char*)malloc(64);
    if (name != NULL) snprintf(name, 64, "synthetic %dx%d %s", width, height, names[subsampling]);
    image.name = name;
  }
  free(rgb);
  return image;
}

/* The bytes of a file, or null after saying why. */
static Image from_file(const char* path) {
  Image image;
  memset(&image, 0, sizeof image);
  image.name = path;
  FILE* file = fopen(path, "rb");
  if (file == NULL) {
    printf("%s: cannot be opened (%s)\n", path, strerror(errno));
    return image;
  }
  size_t capacity = 0;
  for (;;) {
    if (image.size == capacity) {
      capacity = capacity == 0 ? 65536 : capacity * 2;
      unsigned char* bigger = (unsigned char*)realloc(image.jpeg, capacity);
      if (bigger == NULL) break;
      image.jpeg = bigger;
    }
    const size_t n = fread(image.jpeg + image.size, 1, capacity - image.size, file);
    if (n == 0) break;
    image.size += n;
  }
  fclose(file);
  return image;
}

/* Workers for cluster i: its capacity rank, at most one per CPU, at least one. */
static int workers_for(const VCodecCPUInfo* cpus, int i) {
  int n = cpus->capacity[i] > 0 ? cpus->capacity[i] : 1;
  if (cpus->nr_cpus[i] > 0 && n > cpus->nr_cpus[i]) n = cpus->nr_cpus[i];
  return n;
}

static void cpu_list(uint32_t mask, char* out, size_t size) {
  size_t used = 0;
  out[0] = '\0';
  for (int cpu = 0; cpu < 32; ++cpu) {
    if (((mask >> cpu) & 1u) == 0) continue;
    int last = cpu;
    while (last + 1 < 32 && ((mask >> (last + 1)) & 1u) != 0) ++last;
    int n = last > cpu ? snprintf(out + used, size - used, "%s%d-%d", used ? "," : "", cpu, last)
                       : snprintf(out + used, size - used, "%s%d", used ? "," : "", cpu);
    if (n < 0 || (size_t)n >= size - used) break;
    used += (size_t)n;
    cpu = last;
  }
}

/* The images: the files named, or 16 synthetic ones; count is set to how many. */
static Image* load_images(char** files, int nfiles, int* count) {
  static const int sizes[][2] = {{96, 64}, {320, 240}, {640, 480}, {1024, 768}};
  *count = nfiles > 0 ? nfiles : 16;
  printf("images: %d (%s)\n", *count, nfiles > 0 ? "files" : "synthetic");
  Image* images = (Image*)calloc((size_t)*count, sizeof *images);
  tjhandle tj = nfiles > 0 ? NULL : tjInitCompress();
  if (images == NULL || (nfiles == 0 && tj == NULL)) {
    free(images);
    return NULL;
  }
  for (int k = 0; k < *count; ++k) {
    images[k] =
        nfiles > 0 ? from_file(files[k]) : synthetic(sizes[k / 4][0], sizes[k / 4][1], k % 4, tj);
  }
  if (tj != NULL) tjDestroy(tj);
  return images;
}

/* Decodes every image once on this thread: its reference checksum, or why it is unusable.
 * Returns the number that decoded. */
static int decode_once(jpeg_oal_funcs* oal, Image* images, int count) {
  tjhandle tj = tjInitDecompress();
  if (tj == NULL) return 0;
  int usable = 0;
  for (int k = 0; k < count; ++k) {
    char error[256];
    if (images[k].jpeg == NULL) continue;
    if (decode(oal, tj, &images[k], &images[k].checksum, error, sizeof error) != 0) {
      printf("%s: %s\n", images[k].name, error);
      continue;
    }
    images[k].usable = 1;
    ++usable;
  }
  tjDestroy(tj);
  return usable;
}

/* Starts the workers of every cluster; returns how many started. */
static int start_workers(jpeg_oal_funcs* oal, const VCodecCPUInfo* cpus, Queue* queue,
                         Worker* workers) {
  int started = 0;
  for (int i = 0; i < cpus->nr_clusters; ++i) {
    for (int n = workers_for(cpus, i); n > 0 && started < MAX_WORKERS; --n) {
      Worker* w = &workers[started];
      memset(w, 0, sizeof *w);
      w->queue = queue;
      w->cluster = i;
      w->mask = cpus->cpumask[i];
      if (oal->oal_pthread_create(&w->thread, NULL, work, w) == 0) ++started;
    }
  }
  return started;
}

/* Queues the images that decoded once, as a stream, then says there will be no more. */
static void feed(jpeg_oal_funcs* oal, Queue* queue, int count) {
  Image* images = queue->images;
  for (int k = 0; k < count; ++k) {
    oal->oal_pthread_mutex_lock(&queue->mutex);
    if (images[k].usable) {
      /* Workers only read images below the count, so the rest may be reordered. */
      const Image moved = images[queue->count];
      images[queue->count] = images[k];
      images[k] = moved;
      ++queue->count;
      oal->oal_pthread_cond_signal(&queue->ready);
    }
    oal->oal_pthread_mutex_unlock(&queue->mutex);
  }
  oal->oal_pthread_mutex_lock(&queue->mutex);
  queue->closed = 1;
  oal->oal_pthread_cond_broadcast(&queue->ready);
  oal->oal_pthread_mutex_unlock(&queue->mutex);
}

/* Per cluster: its workers, the CPUs they were bound to, the images and the time. */
static void report_cluster(jpeg_oal_funcs* oal, const VCodecCPUInfo* cpus, int i,
                           const Worker* workers, int started) {
  int n = 0;
  int decoded = 0;
  int bound = 0;
  double seconds = 0;
  for (int k = 0; k < started; ++k) {
    if (workers[k].cluster != i) continue;
    ++n;
    decoded += workers[k].images;
    bound += workers[k].bound;
    seconds += workers[k].seconds;
  }
  char list[128];
  cpu_list(cpus->cpumask[i], list, sizeof list);
  const int all_bound = n > 0 && bound == n;
  printf("cluster %d: %d worker%s, %s%s%s, %d image%s, %.1f ms decoding\n", i, n, n == 1 ? "" : "s",
         all_bound ? "bound to CPUs " : "unbound", all_bound ? list : "",
         bound > 0 && bound < n ? " (some bound)" : "", decoded, decoded == 1 ? "" : "s",
         seconds * 1e3);
  oal->oal_printlog("cluster %d: %d workers, %d bound, %d images in %.1f ms\n", i, n, bound,
                    decoded, seconds * 1e3);
}

static void free_images(Image* images, int count, int from_files) {
  for (int k = 0; k < count; ++k) {
    if (from_files) {
      free(images[k].jpeg);
    } else {
      tjFree(images[k].jpeg);
      free((char*)images[k].name);
    }
  }
  free(images);
}

int main(int argc, char** argv) {
  const char* root = NULL;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--root") == 0) {
    root = argv[2];
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: jpeg_decode [--root DIR] LIBRARY [FILE...]\n");
    return 2;
  }
  jpeg_oal_funcs oal;
  void* library = oal_load("jpeg_decode", argv[first], root, &oal);
  if (library == NULL) return 1;

  const int nfiles = argc - first - 1;
  int count = 0;
  Image* images = load_images(argv + first + 1, nfiles, &count);
  if (images == NULL) {
    fprintf(stderr, "jpeg_decode: cannot start TurboJPEG\n");
    dlclose(library);
    return 1;
  }
  const double single_start = now();
  const int usable = decode_once(&oal, images, count);
  const double single = now() - single_start;
  printf("single-threaded: %d decoded in %.1f ms\n", usable, single * 1e3);

  VCodecCPUInfo cpus;
  oal_describe_cpus(&oal, &cpus);

  Queue queue;
  memset(&queue, 0, sizeof queue);
  queue.oal = &oal;
  queue.images = images;
  oal.oal_pthread_mutex_init(&queue.mutex, NULL);
  oal.oal_pthread_cond_init(&queue.ready, NULL);
  Worker workers[MAX_WORKERS];
  const double parallel_start = now();
  const int started = start_workers(&oal, &cpus, &queue, workers);
  feed(&oal, &queue, count);
  for (int k = 0; k < started; ++k) oal.oal_pthread_join(workers[k].thread, NULL);
  const double parallel = now() - parallel_start;

  for (int i = 0; i < cpus.nr_clusters; ++i) report_cluster(&oal, &cpus, i, workers, started);
  int checked = 0;
  for (int k = 0; k < queue.count; ++k) {
    if (images[k].checked) {
      ++checked;
    } else {
      printf("%s: decoded differently on a worker\n", images[k].name);
    }
  }
  printf("%d of %d images decoded and checked in %.1f ms on %d workers (single-threaded %.1f ms)\n",
         checked, count, parallel * 1e3, started, single * 1e3);

  oal.oal_pthread_cond_destroy(&queue.ready);
  oal.oal_pthread_mutex_destroy(&queue.mutex);
  free_images(images, count, nfiles > 0);
  dlclose(library);
  return checked == count ? 0 : 1;
}
