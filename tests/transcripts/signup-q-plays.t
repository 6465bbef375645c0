# Q at the sign-up is a yes (only N and n refuse); q then quits at the first command
door: alice.txt
keys: Qq
