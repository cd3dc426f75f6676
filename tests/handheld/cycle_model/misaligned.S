@ One misaligned word load among aligned accesses: the ARM920T would rotate
@ the word and give a wrong value without a fault. The unaligned-access count
@ must name this one, and only it.
	.syntax unified
	.arm
	.text
	.global	_start
_start:
	ldr	r0, =words
	ldr	r1, [r0]
	ldrh	r2, [r0, #2]
	ldrb	r3, [r0, #3]
	str	r1, [r0, #4]
	ldr	r1, [r0, #1]		@ the misaligned one
	mov	r0, #0
	swi	0x900001		@ exit
	.ltorg
	.data
	.p2align 2
words:	.word	0x11223344, 0
