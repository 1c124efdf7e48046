rom
128 1
A
B
C
D
*
(MAIN) B
X.EXE() A
*
