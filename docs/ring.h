/* ring.h: a fixed-size ring buffer (sample source with tabs and long lines) */
#ifndef RING_H
#define RING_H	1

#include <stddef.h>

#define RING_OK		0	/* done */
#define RING_FULL	1	/* no room left */
#define RING_EMPTY	2	/* nothing to take */

struct ring
{
	unsigned char *data;	/* the storage, size bytes long */
	size_t size;		/* capacity in bytes */
	size_t head;		/* next byte to read */
	size_t tail;		/* next byte to write */
};

/* Puts up to count bytes from source into the ring and returns how many were taken; when the ring fills part-way the rest is left to the caller, who may try again after ring_take (see below). */
size_t ring_put (struct ring *r, const unsigned char *source, size_t count);

/* Takes up to count bytes (oldest first) into target and returns how many were taken. */
size_t ring_take (struct ring *r, unsigned char *target, size_t count);

#define RING_SPACE(r)	((r)->size - ((r)->tail - (r)->head))	/* free bytes, wrapping arithmetic (C:\ring\notes.txt) */

#endif /* RING_H */
