// SPDX-License-Identifier: Apache-2.0
// The version banner.
#include <stdint.h>
#include <stdio.h>

#include "jpeg_oal.h"

int32_t version(void) { return puts("[version ] libjpeg-mirel-oal release on W1921.4"); }
