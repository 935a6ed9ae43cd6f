// SPDX-License-Identifier: Apache-2.0
// The negotiation: the codec's table of 19 service addresses.
#include <stdint.h>

#include "jpeg_oal.h"

// The table is written only on success; a failed negotiation leaves every byte as it was.
int32_t jpeg_queryOAL(int32_t version, int32_t size, jpeg_oal_funcs* funcs) {
  if (version != JPEG_OAL_VERSION) {
    jpeg_oal_printlog("jpeg_queryOAL version invalid\n");
    return JPEG_OAL_ERR_VERSION;
  }
  if (size != JPEG_OAL_FUNCS_SIZE) {
    jpeg_oal_printlog("jpeg_queryOAL interface size mismatch (expected:%d, got:%d)\n",
                      JPEG_OAL_FUNCS_SIZE, size);
    return JPEG_OAL_ERR_SIZE;
  }
  // Addresses of exported functions resolve through the dynamic symbol table, so a program
  // that defines a service of its own finds it here.
  funcs->oal_printlog = jpeg_oal_printlog;
  funcs->oal_pthread_create = jpeg_oal_pthread_create;
  funcs->oal_pthread_mutex_init = jpeg_oal_pthread_mutex_init;
  funcs->oal_pthread_mutex_lock = jpeg_oal_pthread_mutex_lock;
  funcs->oal_pthread_mutex_unlock = jpeg_oal_pthread_mutex_unlock;
  funcs->oal_pthread_mutex_destroy = jpeg_oal_pthread_mutex_destroy;
  funcs->oal_pthread_cond_init = jpeg_oal_pthread_cond_init;
  funcs->oal_pthread_cond_wait = jpeg_oal_pthread_cond_wait;
  funcs->oal_pthread_cond_broadcast = jpeg_oal_pthread_cond_broadcast;
  funcs->oal_pthread_cond_signal = jpeg_oal_pthread_cond_signal;
  funcs->oal_pthread_cond_destroy = jpeg_oal_pthread_cond_destroy;
  funcs->oal_pthread_join = jpeg_oal_pthread_join;
  funcs->oal_gettid = jpeg_oal_gettid;
  funcs->oal_binding_core = jpeg_oal_binding_core;
  funcs->oal_query_cpu_info = VCodecQueryCPUInfo;
  funcs->oal_malloc = jpeg_oal_malloc;
  funcs->oal_free = jpeg_oal_free;
  funcs->oal_memset = jpeg_oal_memset;
  funcs->oal_memcpy = jpeg_oal_memcpy;
  return JPEG_OAL_OK;
}
