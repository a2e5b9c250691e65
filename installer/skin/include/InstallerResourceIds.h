#pragma once

/* Resource ids of the installer program, shared by its resource script and
   its code. */
#define IDI_MELVANE_PROGRAM 145       /* the program icon */
#define IDR_MELVANE_SKIN_ARCHIVE 147  /* the 7z skin archive, type "ZIPRES" */
