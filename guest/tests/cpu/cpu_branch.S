# Branches and jumps, written out so that every delay slot holds exactly the
# instruction the test needs.
        .set    noreorder
        .set    noat
        .text

# int br_<op>(int a, int b): 1 when the branch is taken. The delay slot
# clears v0 on both paths.
#define BRANCH2(name, insn)      \
        .globl  name;            \
name:   insn    $a0, $a1, 1f;    \
        move    $v0, $zero;      \
        jr      $ra;             \
        nop;                     \
1:      jr      $ra;             \
        addiu   $v0, $v0, 1

#define BRANCH1(name, insn)      \
        .globl  name;            \
name:   insn    $a0, 1f;         \
        move    $v0, $zero;      \
        jr      $ra;             \
        nop;                     \
1:      jr      $ra;             \
        addiu   $v0, $v0, 1

BRANCH2(br_beq, beq)
BRANCH2(br_bne, bne)
BRANCH1(br_blez, blez)
BRANCH1(br_bgtz, bgtz)
BRANCH1(br_bltz, bltz)
BRANCH1(br_bgez, bgez)

# Linking branches: uint32_t link_<op>(int a, uint32_t *out). out[0] = 1 when
# taken; returns ra as the branch left it minus the address after its delay
# slot (0 when the link is right), on both paths.
#define LINKING(name, insn)      \
        .globl  name;            \
name:   move    $t9, $ra;        \
        move    $t0, $zero;      \
        insn    $a0, 1f;         \
        nop;                     \
2:      b       3f;              \
        nop;                     \
1:      li      $t0, 1;          \
3:      la      $t1, 2b;         \
        subu    $v0, $ra, $t1;   \
        sw      $t0, 0($a1);     \
        jr      $t9;             \
        move    $ra, $t9

LINKING(link_bltzal, bltzal)
LINKING(link_bgezal, bgezal)

# uint32_t jal_link(void): the address JAL links minus the address after
# its delay slot.
        .globl  jal_link
jal_link:
        move    $t9, $ra
        jal     1f
        nop
2:      nop
1:      la      $t1, 2b
        subu    $v0, $ra, $t1
        jr      $t9
        move    $ra, $t9

# uint32_t jalr_link(void): JALR with rd = t5 links into t5 and leaves ra.
        .globl  jalr_link
jalr_link:
        la      $t0, 1f
        move    $t5, $zero
        jalr    $t5, $t0
        nop
2:      nop
1:      la      $t1, 2b
        jr      $ra
        subu    $v0, $t5, $t1

# uint32_t jalr_same(void): JALR t0, t0 jumps to the old t0 and links t0.
# Returns 0 when both hold. (The assembler refuses the form; the word is
# written out.)
        .globl  jalr_same
jalr_same:
        la      $t0, 1f
        .word   0x01004009              # jalr $t0, $t0
        nop
2:      li      $v0, 0xBAD
        jr      $ra
        nop
1:      la      $t1, 2b
        jr      $ra
        subu    $v0, $t0, $t1

# uint32_t delay_slots(void): each delay slot runs once, taken or not.
        .globl  delay_slots
delay_slots:
        move    $v0, $zero
        beq     $zero, $zero, 1f
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 0x100         # skipped
1:      bne     $zero, $zero, 2f
        addiu   $v0, $v0, 2
        addiu   $v0, $v0, 4             # falls through to here
2:      j       3f
        addiu   $v0, $v0, 8
        addiu   $v0, $v0, 0x200         # skipped
3:      jr      $ra
        addiu   $v0, $v0, 16

# uint32_t backwards(uint32_t n): a counted backward loop; returns 3 n.
        .globl  backwards
backwards:
        move    $v0, $zero
1:      addiu   $a0, $a0, -1
        bgez    $a0, 1b
        addiu   $v0, $v0, 3
        jr      $ra
        addiu   $v0, $v0, -3
