@ memcpy for the handheld, in place of the C library's word-at-a-time C loop.
@ Linux maps the program's memory write-back with allocation on reads only,
@ and the framebuffer uncached: a store that misses the cache takes one of the
@ write buffer's four addresses, so single-word stores stall the core at the
@ bus's pace. LDM/STM of eight registers move a whole cache line a burst,
@ one address for eight words. Same result as any memcpy: n bytes from src to
@ dst (which must not overlap), dst returned.
@   void* memcpy(void* dst, const void* src, size_t n)   r0, r1, r2 -> r0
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
	bne	.Lbytes			@ never aligned together: byte by byte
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
