# N at the sign-up says goodbye and ends the run
door: alice.txt
keys: N
