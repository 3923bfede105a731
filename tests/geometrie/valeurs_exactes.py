# A straight transcription of the kernel's formulas, written from their
# definition and independent of the C++ code, that prints the golden values of
# tests/geometrie/test_valeurs_exactes.cpp as hexadecimal floats. Python's
# floats are IEEE doubles, its sqrt is correctly rounded and it fuses nothing,
# so the C++ kernel must agree with it to the last bit.
#     python3 tests/geometrie/valeurs_exactes.py
import math
def scal(a,b): return (a[0]*b[0] + a[1]*b[1]) + a[2]*b[2]
def vect(a,b): return (a[1]*b[2]-a[2]*b[1], a[2]*b[0]-a[0]*b[2], a[0]*b[1]-a[1]*b[0])
def add(a,b): return tuple(a[k]+b[k] for k in range(3))
def sub(a,b): return tuple(a[k]-b[k] for k in range(3))
def mul(a,s): return tuple(a[k]*s for k in range(3))
def addmul(a,b,s): return tuple(a[k]+(b[k]*s) for k in range(3))
def comb(a,b,s,t): return tuple((a[k]*s)+(b[k]*t) for k in range(3))
def norme(a): return math.sqrt((a[0]*a[0]+a[1]*a[1])+a[2]*a[2])
def normalise(a):
    n=norme(a); return (a[0]/n,a[1]/n,a[2]/n)
EPS=1e-7
def arctangent(P0,T,D):
    W=vect(D,T); N=vect(T,W); den=scal(N,D)*2
    if abs(den)<EPS: return addmul(P0,D,0.5),0.0
    k=scal(D,D)/den
    return addmul(P0,N,k), abs(k*math.sqrt(scal(N,N)))
def elems(P0,T0,P1,T1,J):
    C0,r0=arctangent(P0,T0,sub(J,P0)); C1,r1=arctangent(P1,T1,sub(J,P1))
    t=lambda r: 2 if abs(r)<EPS else 1
    return (t(r0),C0,J,P0,r0),(t(r1),C1,J,P1,r1)
def biarc(P0,T0,P1,T1):
    V=sub(P1,P0); VV=scal(V,V)
    assert VV>=EPS
    S=add(T0,T1); VS=scal(V,S); c=scal(T0,T1); q=(1-c)*2
    assert q>=EPS
    a=(-VS+math.sqrt(VS*VS+q*VV))/q
    J=mul(add(addmul(P1,sub(T0,T1),a),P0),0.5)
    return elems(P0,T0,P1,T1,J)
def biarcrapport(P0,T0,P1,T1,A,B):
    V=sub(P1,P0); VV=scal(V,V)
    rho=A/B; S=addmul(T1,T0,rho); VS=scal(V,S); c=scal(T0,T1); q=(rho*2)*(1-c)
    assert q>=EPS
    a=(-VS+math.sqrt(VS*VS+q*VV))/q; b=rho*a
    J=comb(P0,P1,a/(b+a),b/(b+a))
    J=comb(J,sub(T0,T1),1,(b*a)/(b+a))
    return elems(P0,T0,P1,T1,J)
def pt(c,t): return tuple(c[k]+t*(c[3+k]+t*(c[6+k]+t*c[9+k])) for k in range(3))
def der(c,t): return tuple(c[3+k]+t*((c[6+k]*2)+(t*3)*c[9+k]) for k in range(3))
def der2(c,t): return tuple((c[6+k]*2)+(t*6)*c[9+k] for k in range(3))
def tangte(c,t): return normalise(der(c,t))
def rayon(c,t):
    D=der(c,t); E=der2(c,t); n=norme(D)
    return (n*n*n)/norme(vect(D,E))
C=[0.1, 2.0/3.0, -0.7, 3.3, 1.0/7.0, 0.2, -math.pi, 2.5, math.sqrt(2)/10, 1.0/3.0, -math.e/2, 0.05]
h=lambda v: v.hex() if isinstance(v,float) else ("{"+", ".join(x.hex() for x in v)+"}")
out=[]
for nb in (3,7):
    marks=[(pt(C,j/nb),tangte(C,j/nb),rayon(C,j/nb)) for j in range(nb+1)]
    for j in range(nb+1):
        P,T,R=marks[j]
        out.append(f"    {{{nb}, {j}, {h(P)}, {h(T)}, {h(R)}}},")
print("// marks: nb, j, point, tangent, radius"); print("\n".join(out))
out=[]
for nb in (3,7):
    marks=[(pt(C,j/nb),tangte(C,j/nb),rayon(C,j/nb)) for j in range(nb+1)]
    for j in range(1,nb+1):
        (P0,T0,R0),(P1,T1,R1)=marks[j-1],marks[j]
        for kind,(e0,e1) in (("BiArc",biarc(P0,T0,P1,T1)),("Rapport",biarcrapport(P0,T0,P1,T1,R0,R1))):
            for e in (e0,e1):
                out.append(f"    {{{nb}, {j}, {int(kind=='Rapport')}, {e[0]}, {h(e[1])}, {h(e[2])}, {h(e[4])}}},")
print("// elements: nb, j, rapport, type, centre, junction, radius"); print("\n".join(out))
