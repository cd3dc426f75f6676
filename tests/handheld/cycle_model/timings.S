@ Short sequences whose ARM920T cycles follow from the manual's tables, each
@ between the cycle model's region marks. Everything runs twice, so that the
@ second pass finds its code in the I-cache; the regions that need cold data
@ use a buffer of their own in each pass. No stack, no C library: a static
@ old-ABI program that exits through swi 0x900001.
	.syntax unified
	.arm

	.macro	start
	orr	ip, ip, ip, lsl #1
	.endm
	.macro	stop
	orr	ip, ip, ip, lsl #2
	.endm
	@ About 800 cycles of nothing, for the write buffer to drain.
	.macro	settle
	mov	r2, #200
1:	subs	r2, r2, #1
	bne	1b
	.endm

	.text
	.global	_start
_start:
	mov	r11, #0			@ the pass, 0 or 1
pass:
	ldr	r0, =line		@ a line in the D-cache from here on
	ldr	r1, [r0]
	settle

	@ 0: eight loads hitting one line, no result used
	start
	ldr	r1, [r0]
	ldr	r2, [r0, #4]
	ldr	r3, [r0, #8]
	ldr	r4, [r0, #12]
	ldr	r5, [r0, #16]
	ldr	r6, [r0, #20]
	ldr	r7, [r0, #24]
	ldr	r8, [r0, #28]
	stop

	@ 1: a 32-byte stride through 64 KB not read before: a line fill each
	ldr	r1, =stride
	add	r1, r1, r11, lsl #16
	mov	r2, #2048
	start
1:	ldr	r3, [r1], #32
	subs	r2, r2, #1
	bne	1b
	stop

	@ 2: a string of four stores to memory not in the cache
	ldr	r1, =stores
	add	r1, r1, r11, lsl #8
	settle
	start
	str	r3, [r1]
	str	r3, [r1, #4]
	str	r3, [r1, #8]
	str	r3, [r1, #12]
	stop

	@ 3: a string of eight stores: the write buffer has four addresses
	settle
	start
	str	r3, [r1, #32]
	str	r3, [r1, #36]
	str	r3, [r1, #40]
	str	r3, [r1, #44]
	str	r3, [r1, #48]
	str	r3, [r1, #52]
	str	r3, [r1, #56]
	str	r3, [r1, #60]
	stop

	@ 4: a chain of eight dependent loads in one line
	ldr	r0, =chain
	ldr	r1, [r0]
	settle
	start
	ldr	r0, [r0]
	ldr	r0, [r0]
	ldr	r0, [r0]
	ldr	r0, [r0]
	ldr	r0, [r0]
	ldr	r0, [r0]
	ldr	r0, [r0]
	ldr	r0, [r0]
	stop

	@ 5: LDM of eight registers from one line
	ldr	r0, =line
	ldr	r1, [r0]
	start
	ldmia	r0, {r1-r8}
	stop

	@ 6: LDM of eight registers, the last one used at once
	start
	ldmia	r0, {r1-r8}
	add	r9, r8, #1
	stop

	@ 7: a byte load used by the next instruction
	start
	ldrb	r1, [r0]
	add	r2, r1, #1
	stop

	@ 8: STM of eight registers to memory not in the cache: one address
	ldr	r9, =stores + 128
	add	r9, r9, r11, lsl #8
	settle
	start
	stmia	r9, {r1-r8}
	stop

	@ 9: a branch (always taken, even to the next instruction)
	start
	b	2f
2:	stop

	@ 10: a shift by a register
	start
	add	r1, r2, r3, lsl r4
	stop

	@ 11: a multiply
	start
	mul	r1, r2, r3
	stop

	@ 12: a write to the PC
	start
	add	pc, pc, #0		@ to the stop mark, past the next instruction
	nop
	stop

	add	r11, r11, #1
	cmp	r11, #2
	blo	pass
	mov	r0, #0
	swi	0x900001		@ exit
	.ltorg

	.data
	.p2align 5
line:	.word	1, 2, 3, 4, 5, 6, 7, 8
chain:	.word	chain + 4, chain + 8, chain + 12, chain + 16, chain + 20, chain + 24, chain + 28, chain

	.bss
	.p2align 5
stride:	.space	2 * 65536
stores:	.space	2 * 256
