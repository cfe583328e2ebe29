-- The XLS memory benchmark's table: 10,000,000 rows of the same 5 numbers
-- and 5 strings from a pool of 1,000 as export-table.sql makes.
create schema if not exists "BENCH";
drop table if exists "BENCH"."EXPORT10M";
create table "BENCH"."EXPORT10M" as
select g::integer as "ID", (g % 1000)::integer as "QTY", ((g % 100000) / 100.0)::decimal(10,2) as "PRICE",
       (g / 7.0)::double precision as "RATIO", (g * 13 % 9973)::bigint as "CODE",
       ('item ' || (g * 3 % 1000))::varchar(20) as "S1", ('item ' || (g * 5 % 1000))::varchar(20) as "S2",
       ('item ' || (g * 7 % 1000))::varchar(20) as "S3", ('item ' || (g * 9 % 1000))::varchar(20) as "S4",
       ('item ' || (g * 11 % 1000))::varchar(20) as "S5"
from generate_series(1, 10000000) as g;
