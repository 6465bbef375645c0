# the same tour in lower case: the output is exactly that of the upper-case tour
door: alice.txt
keys: ynnewdunsewudssudeseudnnewudswwsudnwudeudnnewudsssewudnenseudwwnnewudslswswudnewudseewwnnsrnsxsqs??
keys: q
