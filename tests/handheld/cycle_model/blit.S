@ The one routine measured on the handheld itself: a 320 x 240 picture of
@ 32-bit pixels (0x00RRGGBB) converted to 16-bit RGB565 into the framebuffer,
@ eight pixels a loop (one LDM of eight words in, one STM of four out). The
@ device took 7.305 ms a call at 200 MHz; the cycle model's calibrated
@ setting is held to that. The destination is marked as the display surface
@ (uncached); the source, 300 KB, is far larger than the D-cache, as on the
@ device. Three calls, each between region marks. No stack, no C library: a
@ static old-ABI program that exits through swi 0x900001.
	.syntax unified
	.arm

	@ One pixel in \px to RGB565 in its low half; r11 and lr are scratch.
	.macro	rgb565 px
	and	r11, \px, #0xFC00		@ green, bits 15:10
	and	lr, \px, #0xF8			@ blue, bits 7:3
	and	\px, \px, #0xF80000		@ red, bits 23:19
	orr	\px, \px, r11, lsl #3		@ red and green, bits 23:13
	mov	\px, \px, lsr #8		@ to 15:5
	orr	\px, \px, lr, lsr #3		@ blue to 4:0
	.endm

	.text
	.global	_start
_start:
	ldr	r1, =screen
	ldr	r2, =screen + 320 * 240 * 2 - 1
	orr	ip, ip, ip			@ the next two accesses bound the surface
	ldrb	r3, [r1]
	ldrb	r3, [r2]
	mov	sp, #3			@ calls to go (no stack: ip is the marks')
call:
	ldr	r0, =picture
	ldr	r1, =screen
	mov	r2, #320 * 240 / 8
	orr	ip, ip, ip, lsl #1		@ region start
loop:
	ldmia	r0!, {r3-r10}
	rgb565	r3
	rgb565	r4
	rgb565	r5
	rgb565	r6
	rgb565	r7
	rgb565	r8
	rgb565	r9
	rgb565	r10
	orr	r3, r3, r4, lsl #16
	orr	r5, r5, r6, lsl #16
	orr	r7, r7, r8, lsl #16
	orr	r9, r9, r10, lsl #16
	stmia	r1!, {r3, r5, r7, r9}
	subs	r2, r2, #1
	bne	loop
	orr	ip, ip, ip, lsl #2		@ region end
	subs	sp, sp, #1
	bne	call
	mov	r0, #0
	swi	0x900001			@ exit

	.bss
	.balign	32
picture:
	.space	320 * 240 * 4
	.balign	32
screen:
	.space	320 * 240 * 2
