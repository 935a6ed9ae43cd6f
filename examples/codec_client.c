/* SPDX-License-Identifier: Apache-2.0 */
/* What a codec does with the library: load it, negotiate the service table, describe the CPUs,
 * start one worker per cluster bound to that cluster, hand the workers blocks of work through a
 * mutex and a condition variable, log, join them and free everything.
 *
 *   codec_client [--root DIR] [LIBRARY]
 *
 * --root DIR replays a captured device: every kernel path is read below DIR. LIBRARY is the
 * library to load, libjpeg-mirel-oal.so from the loader's search path by default. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "jpeg_oal.h"
#include "oal_loader.h"

#define BLOCKS 64
#define BLOCK_BYTES 4096

typedef struct Work {
  jpeg_oal_funcs* oal;
  pthread_mutex_t mutex;
  pthread_cond_t ready; /* a block was queued, or there will be no more */
  int queued, taken, finished;
  int no_more;
} Work;

typedef struct Worker {
  Work* work;
  int cluster;
  uint32_t mask;
  int bound; /* 1 bound to the cluster, 0 running unbound */
  int blocks;
  pthread_t thread;
} Worker;

static void* work_on_cluster(void* arg) {
  Worker* self = (Worker*)arg;
  Work* work = self->work;
  jpeg_oal_funcs* oal = work->oal;
  unsigned char* pixels = (unsigned char*)oal->oal_malloc(BLOCK_BYTES);
  unsigned char* output = (unsigned char*)oal->oal_malloc(BLOCK_BYTES);
  if (pixels == NULL || output == NULL) {
    oal->oal_free(pixels);
    oal->oal_free(output);
    return NULL;
  }
  self->bound = oal->oal_binding_core(0, self->mask) == 0;
  if (!self->bound) {
    oal->oal_printlog("cluster %d: cannot bind to mask 0x%x (%s), running unbound\n", self->cluster,
                      self->mask, strerror(errno));
  }
  oal->oal_pthread_mutex_lock(&work->mutex);
  for (;;) {
    while (work->taken == work->queued && !work->no_more) {
      oal->oal_pthread_cond_wait(&work->ready, &work->mutex);
    }
    if (work->taken == work->queued) break;
    const int block = work->taken++;
    oal->oal_pthread_mutex_unlock(&work->mutex);

    /* Stands for decoding one block. */
    oal->oal_memset(pixels, block & 0xff, BLOCK_BYTES);
    oal->oal_memcpy(output, pixels, BLOCK_BYTES);

    oal->oal_pthread_mutex_lock(&work->mutex);
    if (output[BLOCK_BYTES - 1] == (block & 0xff)) ++work->finished;
    ++self->blocks;
  }
  oal->oal_pthread_mutex_unlock(&work->mutex);
  oal->oal_free(output);
  oal->oal_free(pixels);
  return NULL;
}

int main(int argc, char** argv) {
  const char* root = NULL;
  const char* path = "libjpeg-mirel-oal.so";
  for (int k = 1; k < argc; ++k) {
    if (strcmp(argv[k], "--root") == 0 && k + 1 < argc) {
      root = argv[++k];
    } else {
      path = argv[k];
    }
  }

  jpeg_oal_funcs oal;
  void* library = oal_load("codec_client", path, root, &oal);
  if (library == NULL) return 1;

  VCodecCPUInfo cpus;
  const int32_t rc = oal_describe_cpus(&oal, &cpus);

  Work work;
  memset(&work, 0, sizeof work);
  work.oal = &oal;
  oal.oal_pthread_mutex_init(&work.mutex, NULL);
  oal.oal_pthread_cond_init(&work.ready, NULL);

  Worker workers[VCODEC_MAX_CLUSTERS];
  int started = 0;
  for (int i = 0; i < cpus.nr_clusters; ++i) {
    Worker* w = &workers[started];
    memset(w, 0, sizeof *w);
    w->work = &work;
    w->cluster = i;
    w->mask = rc == 0 ? cpus.cpumask[i] : 0;
    if (oal.oal_pthread_create(&w->thread, NULL, work_on_cluster, w) == 0) ++started;
  }

  for (int block = 0; block < BLOCKS; ++block) {
    oal.oal_pthread_mutex_lock(&work.mutex);
    ++work.queued;
    oal.oal_pthread_cond_signal(&work.ready);
    oal.oal_pthread_mutex_unlock(&work.mutex);
  }
  oal.oal_pthread_mutex_lock(&work.mutex);
  work.no_more = 1;
  oal.oal_pthread_cond_broadcast(&work.ready);
  oal.oal_pthread_mutex_unlock(&work.mutex);

  for (int k = 0; k < started; ++k) {
    oal.oal_pthread_join(workers[k].thread, NULL);
    printf("cluster %d: mask 0x%x, %s, %d blocks\n", workers[k].cluster, workers[k].mask,
           workers[k].bound ? "bound" : "unbound", workers[k].blocks);
  }
  oal.oal_printlog("decoded %d of %d blocks on %d workers\n", work.finished, BLOCKS, started);
  printf("%d of %d blocks done\n", work.finished, BLOCKS);

  oal.oal_pthread_cond_destroy(&work.ready);
  oal.oal_pthread_mutex_destroy(&work.mutex);
  dlclose(library);
  return work.finished == BLOCKS ? 0 : 1;
}
