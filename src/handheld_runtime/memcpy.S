@ memcpy for the handheld, in place of the C library's word-at-a-time C loop.
@ Linux maps the program's memory write-back with allocation on reads only,
@ and the framebuffer uncached: a store that misses the cache takes one of the
@ write buffer's four addresses, so single-word stores stall the core at the
@ bus's pace. LDM/STM of eight registers move a whole cache line a burst,
@ one address for eight words. Same result as any memcpy: n bytes from src to
@ dst (which must not overlap), dst returned.
@   void* memcpy(void* dst, const void* src, size_t n)   r0, r1, r2 -> r0
@
@ Pointers that are aligned alike mod 2 only (a 16-bit picture copied to an
@ odd pixel column, as a TV layout's rows are) are copied as halfwords read
@ and words written: the core has no unaligned word access, and a word store
@ to the framebuffer costs what a halfword store does. Only pointers of
@ unlike parity go byte by byte. No byte outside the source is ever read.
	.syntax unified
	.arm
	.text
	.global	memcpy
	.type	memcpy, %function
	.p2align 2
memcpy:
	mov	ip, r0			@ r0 stays the result
	cmp	r2, #4
	blo	.Lbytes
	eor	r3, r0, r1
	tst	r3, #3
	bne	.Lunlike		@ not aligned together mod 4
.Lalign:
	tst	ip, #3
	beq	.Laligned
	ldrb	r3, [r1], #1
	sub	r2, r2, #1
	strb	r3, [ip], #1
	b	.Lalign
.Laligned:
	cmp	r2, #32
	blo	.Lwords
	stmfd	sp!, {r4-r10}
.Llines:
	ldmia	r1!, {r3-r10}
	sub	r2, r2, #32
	stmia	ip!, {r3-r10}
	cmp	r2, #32
	bhs	.Llines
	ldmfd	sp!, {r4-r10}
.Lwords:
	cmp	r2, #4
	blo	.Lbytes
	ldr	r3, [r1], #4
	sub	r2, r2, #4
	str	r3, [ip], #4
	b	.Lwords

.Lunlike:
	tst	r3, #1
	bne	.Lbytes			@ never aligned together: byte by byte
@ n >= 4; src and dst differ by 2 mod 4. A byte, then a halfword, make dst
@ word-aligned (src is then 2 past a word). Long copies then go eight words
@ a line and single words, each made of two halfwords (little-endian: the
@ first is the low half); the rest goes a halfword at a time, then a byte.
	tst	ip, #1
	ldrbne	r3, [r1], #1
	subne	r2, r2, #1
	strbne	r3, [ip], #1
	tst	ip, #2
	ldrhne	r3, [r1], #2
	subne	r2, r2, #2
	strhne	r3, [ip], #2
	cmp	r2, #32
	blo	.Lhalfwords
	stmfd	sp!, {r4-r11, lr}
.Lhalflines:
	ldrh	r3, [r1], #2
	ldrh	r11, [r1], #2
	ldrh	r4, [r1], #2
	ldrh	lr, [r1], #2
	orr	r3, r3, r11, lsl #16
	ldrh	r5, [r1], #2
	ldrh	r11, [r1], #2
	orr	r4, r4, lr, lsl #16
	ldrh	r6, [r1], #2
	ldrh	lr, [r1], #2
	orr	r5, r5, r11, lsl #16
	ldrh	r7, [r1], #2
	ldrh	r11, [r1], #2
	orr	r6, r6, lr, lsl #16
	ldrh	r8, [r1], #2
	ldrh	lr, [r1], #2
	orr	r7, r7, r11, lsl #16
	ldrh	r9, [r1], #2
	ldrh	r11, [r1], #2
	orr	r8, r8, lr, lsl #16
	ldrh	r10, [r1], #2
	ldrh	lr, [r1], #2
	orr	r9, r9, r11, lsl #16
	sub	r2, r2, #32
	orr	r10, r10, lr, lsl #16
	stmia	ip!, {r3-r10}
	cmp	r2, #32
	bhs	.Lhalflines
.Lhalfpairs:
	cmp	r2, #4
	blo	.Lhalfdone
	ldrh	r3, [r1], #2
	ldrh	r4, [r1], #2
	sub	r2, r2, #4
	orr	r3, r3, r4, lsl #16
	str	r3, [ip], #4
	b	.Lhalfpairs
.Lhalfdone:
	ldmfd	sp!, {r4-r11, lr}
.Lhalfwords:
	cmp	r2, #2
	blo	.Lbytes
.Lhalfword:
	ldrh	r3, [r1], #2
	sub	r2, r2, #2
	cmp	r2, #2
	strh	r3, [ip], #2
	bhs	.Lhalfword

.Lbytes:
	cmp	r2, #0
	bxeq	lr
.Lbyte:
	ldrb	r3, [r1], #1
	subs	r2, r2, #1
	strb	r3, [ip], #1
	bne	.Lbyte
	bx	lr
	.size	memcpy, . - memcpy
	.section .note.GNU-stack, "", %progbits
